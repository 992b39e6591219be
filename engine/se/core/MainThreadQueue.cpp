#include "se/core/MainThreadQueue.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace se {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

uint32_t* futexWord(std::atomic<uint32_t>& word) {
    return reinterpret_cast<uint32_t*>(&word);
}

// Sleeps while `word` still holds `seen`, `timeout` at most (or until a spurious return).
void futexWait(std::atomic<uint32_t>& word, uint32_t seen, std::chrono::nanoseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>((timeout - seconds).count());
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, seen, &ts, nullptr, 0);
}

void futexWakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

MainThreadQueue& MainThreadQueue::instance() {
    static MainThreadQueue* queue = new MainThreadQueue(); // never destroyed: workers may post at exit
    return *queue;
}

void MainThreadQueue::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(std::move(fn));
        m_hasPending.store(true);
    }
    notify();
}

void MainThreadQueue::wake() {
    m_woken.store(true);
    notify();
}

// The waiter announces itself after reading m_changes, the poster bumps m_changes before
// looking for waiters (all sequentially consistent): either the poster sees the waiter, or
// the futex sees the bumped word and does not sleep.
void MainThreadQueue::notify() {
    m_changes.fetch_add(1);
    if (m_waiters.load() > 0)
        futexWakeAll(m_changes);
}

bool MainThreadQueue::wait(std::chrono::nanoseconds timeout, bool pendingEnds) {
    // A day stands for "as long as it takes" and keeps the deadline clear of overflow.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::min(timeout, std::chrono::nanoseconds(std::chrono::hours(24)));
    bool ready = false;
    for (;;) {
        const uint32_t seen = m_changes.load();
        ready = m_woken.load() || (pendingEnds && m_hasPending.load());
        if (ready)
            break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        m_waiters.fetch_add(1);
        futexWait(m_changes, seen, left);
        m_waiters.fetch_sub(1);
    }
    m_woken.store(false);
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
