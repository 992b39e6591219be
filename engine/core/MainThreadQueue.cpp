#include "core/MainThreadQueue.h"

#include "base/Engine.h"

#include <algorithm>

namespace se {

MainThreadQueue& Engine::mainQueue() {
    return service<MainThreadQueue>(Slot::MainQueue, [] { return new MainThreadQueue(); });
}

// The signal goes out under the lock: once the main thread has taken what was posted (under the
// same lock), the poster no longer touches the queue, which may then go with its engine.
void MainThreadQueue::post(std::function<void()> fn) {
    Lock lock(m_mutex);
    m_pending.push_back(std::move(fn));
    m_hasPending.store(true);
    if (m_waiters > 0)
        m_changed.notify_all();
}

void MainThreadQueue::wake() {
    Lock lock(m_mutex);
    m_woken = true;
    if (m_waiters > 0)
        m_changed.notify_all();
}

// A waiter counts itself and tests its condition under the lock that every post and wake takes:
// a change made before it sleeps is seen, one made after finds it counted and signals it.
bool MainThreadQueue::wait(std::chrono::nanoseconds timeout, bool pendingEnds) {
    // A day stands for "as long as it takes" and keeps the deadline clear of overflow.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::min(timeout, std::chrono::nanoseconds(std::chrono::hours(24)));
    Lock lock(m_mutex);
    ++m_waiters;
    const bool ready = lock.waitUntil(m_changed, deadline, [this, pendingEnds]() SE_REQUIRES(m_mutex) {
        return m_woken || (pendingEnds && !m_pending.empty());
    });
    --m_waiters;
    m_woken = false;
    return ready;
}

bool MainThreadQueue::waitForPending(std::chrono::nanoseconds timeout) {
    return wait(timeout, true);
}

bool MainThreadQueue::waitForWake(std::chrono::nanoseconds timeout) {
    return wait(timeout, false);
}

size_t MainThreadQueue::runPending() {
    if (!m_hasPending.load(std::memory_order_acquire))
        return 0;
    std::vector<std::function<void()>> batch;
    {
        Lock lock(m_mutex);
        batch.swap(m_pending);
        m_hasPending.store(false, std::memory_order_relaxed);
    }
    for (auto& fn : batch)
        fn();
    return batch.size();
}

size_t MainThreadQueue::pendingCount() const {
    Lock lock(m_mutex);
    return m_pending.size();
}

void MainThreadQueue::clear() {
    std::vector<std::function<void()>> dropped;
    {
        Lock lock(m_mutex);
        dropped.swap(m_pending);
        m_hasPending.store(false, std::memory_order_relaxed);
    }
    // What the functions held goes outside the lock: its destructors may post.
}

} // namespace se
