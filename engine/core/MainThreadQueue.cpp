#include "core/MainThreadQueue.h"

namespace se {

MainThreadQueue& MainThreadQueue::instance() {
    static MainThreadQueue* queue = new MainThreadQueue(); // never destroyed: workers may post at exit
    return *queue;
}

void MainThreadQueue::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(std::move(fn));
        m_hasPending.store(true, std::memory_order_release);
    }
    m_posted.notify_all();
}

bool MainThreadQueue::waitForPending(std::chrono::nanoseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool ready = m_posted.wait_for(lock, timeout, [this] { return m_woken || !m_pending.empty(); });
    m_woken = false;
    return ready;
}

bool MainThreadQueue::waitForWake(std::chrono::nanoseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool woken = m_posted.wait_for(lock, timeout, [this] { return m_woken; });
    m_woken = false;
    return woken;
}

void MainThreadQueue::wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_posted.notify_all();
}

size_t MainThreadQueue::runPending() {
    if (!m_hasPending.load(std::memory_order_acquire))
        return 0;
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        batch.swap(m_pending);
        m_hasPending.store(false, std::memory_order_relaxed);
    }
    for (auto& fn : batch)
        fn();
    return batch.size();
}

size_t MainThreadQueue::pendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

void MainThreadQueue::clear() {
    std::vector<std::function<void()>> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped.swap(m_pending);
    m_hasPending.store(false, std::memory_order_relaxed);
}

} // namespace se
