#include "base/AutoreleasePool.h"

#include "base/Engine.h"
#include "base/Ref.h"

#include <algorithm>

namespace se {

namespace {
std::vector<AutoreleasePool*>& poolStack() {
    static std::vector<AutoreleasePool*> stack;
    return stack;
}
} // namespace

AutoreleasePool::AutoreleasePool() {
    poolStack().push_back(this);
}

AutoreleasePool::~AutoreleasePool() {
    drain();
    auto& stack = poolStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void AutoreleasePool::add(Ref* obj) {
    m_objects.push_back(obj);
}

void AutoreleasePool::drain() {
    // Releasing can autorelease more objects (destructors creating nodes); loop until empty.
    while (!m_objects.empty()) {
        std::vector<Ref*> batch;
        batch.swap(m_objects);
        for (Ref* obj : batch)
            obj->release();
    }
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(m_objects.begin(), m_objects.end(), obj) != m_objects.end();
}

AutoreleasePool& AutoreleasePool::current() {
    auto& stack = poolStack();
    if (stack.empty())
        return Engine::current().releasePool(); // a process without an engine gets one here
    return *stack.back();
}

} // namespace se
