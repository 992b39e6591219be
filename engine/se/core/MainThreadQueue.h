#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace se {

// Functions handed to the main (GL) thread from any thread. The scheduler runs
// everything queued so far at the start of each frame, in order of posting; a frame loop that
// sleeps on the queue between frames (waitForPending) runs them as soon as they are posted.
class MainThreadQueue {
public:
    static MainThreadQueue& instance();

    void post(std::function<void()> fn);
    // Runs what was queued before the call; functions posted while running wait for the next frame.
    size_t runPending();
    size_t pendingCount() const;
    // Blocks until something is queued, wake() is called or `timeout` has passed; true when
    // work is waiting or it was woken. A wake() with nobody waiting ends the next wait at once.
    bool waitForPending(std::chrono::nanoseconds timeout);
    // Like waitForPending, but queued work does not end it (a loop that must not run it yet).
    bool waitForWake(std::chrono::nanoseconds timeout);
    // For a loop that also waits for work of its own kind (a host's tasks) on this queue.
    void wake();
    void clear();

private:
    bool wait(std::chrono::nanoseconds timeout, bool pendingEnds);
    void notify();

    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_pending;
    std::atomic<bool> m_woken{false};
    // Lets an idle runPending() skip the lock, so a main loop polling fast never starves posters.
    std::atomic<bool> m_hasPending{false};
    // Bumped by every post and wake; a waiter sleeps on it as a futex. A poster makes the wake-up
    // call only when it sees a waiter, and a waiter wakes without taking the lock again.
    std::atomic<uint32_t> m_changes{0};
    std::atomic<uint32_t> m_waiters{0};
};

} // namespace se
