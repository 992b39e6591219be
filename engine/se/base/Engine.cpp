#include "se/base/Engine.h"

#include "se/base/Log.h"

#include <cassert>
#include <cstdlib>
#include <vector>

namespace se {

namespace {
std::atomic<Engine*> g_current{nullptr};
} // namespace

Engine::Engine() : m_mainThread(std::this_thread::get_id()), m_previous(g_current.exchange(this)) {}

namespace {

std::vector<void (*)()>& runStateResets() {
    static std::vector<void (*)()> resets;
    return resets;
}

} // namespace

void Engine::registerRunStateReset(void (*reset)()) {
    runStateResets().push_back(reset);
}

Engine::~Engine() {
    // The scenes go first, while the run's state they reach still exists; that state goes next,
    // while the services it holds on to (requests in flight) are still there.
    if (has(Slot::Director))
        destroy(Slot::Director);
    for (auto it = runStateResets().rbegin(); it != runStateResets().rend(); ++it)
        (*it)();
    // A destructor run by one step may use a service torn down before it and so make it again:
    // the walk repeats until every slot stays empty.
    for (bool any = true; any;) {
        any = false;
        for (size_t i = 0; i < static_cast<size_t>(Slot::Count); ++i) {
            if (m_services[i].object.load()) {
                destroy(static_cast<Slot>(i));
                any = true;
            }
        }
    }
    m_pool.drain();
    Engine* self = this;
    const bool innermost = g_current.compare_exchange_strong(self, m_previous);
    assert(innermost && "engines go in the reverse order of their making");
    (void)innermost;
}

Engine& Engine::current() {
    if (Engine* engine = g_current.load())
        return *engine;
    // Never destroyed: whatever the process does without an engine of its own lives until exit.
    static Engine* fallback = new Engine();
    (void)fallback;
    return *g_current.load();
}

Engine* Engine::currentIfAny() {
    return g_current.load();
}

void Engine::drop(Slot slot) {
    if (has(slot))
        destroy(slot);
}

void Engine::destroy(Slot slot) {
    Service& s = m_services[static_cast<size_t>(slot)];
    void* object = nullptr;
    void (*destroyFn)(Engine&, void*) = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_makeMutex);
        object = s.object.exchange(nullptr);
        destroyFn = s.destroy;
    }
    if (object && destroyFn)
        destroyFn(*this, object);
    m_pool.drain();
}

void Engine::assertMainThread(const char* where) {
    const Engine* engine = g_current.load();
    if (!engine || engine->isMainThread())
        return;
    SE_ERROR("%s called off the engine's main thread", where);
    std::abort();
}

} // namespace se
