/*
 * Counts references atomically and deletes the object when the last one is released; weak watchers
 * share a control block that the destructor marks dead.
 */
#include "se/base/Ref.h"

#include "se/base/AutoreleasePool.h"

#include <cassert>

namespace se {

Ref::~Ref() {
    if (m_weak)
        m_weak->alive = false;
}

void Ref::retain() {
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void Ref::release() {
    const int before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "release of an object with no references");
    if (before == 1)
        delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

const std::shared_ptr<WeakControl>& Ref::weakControl() {
    // Made on first request, so an unwatched object allocates no control block.
    if (!m_weak)
        m_weak = std::make_shared<WeakControl>();
    return m_weak;
}

} // namespace se
