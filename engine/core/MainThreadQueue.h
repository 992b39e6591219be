#pragma once

#include "base/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <vector>

namespace se {

// Functions handed to the main (GL) thread from any thread. The scheduler runs
// everything queued so far at the start of each frame, in order of posting; a frame loop that
// sleeps on the queue between frames (waitForPending) runs them as soon as they are posted.
// One per engine (Engine::mainQueue()).
class MainThreadQueue {
public:
    void post(std::function<void()> fn) SE_EXCLUDES(m_mutex);
    // Runs what was queued before the call; functions posted while running wait for the next frame.
    size_t runPending() SE_EXCLUDES(m_mutex);
    size_t pendingCount() const SE_EXCLUDES(m_mutex);
    // Blocks until something is queued, wake() is called or `timeout` has passed; true when
    // work is waiting or it was woken. A wake() with nobody waiting ends the next wait at once.
    bool waitForPending(std::chrono::nanoseconds timeout) SE_EXCLUDES(m_mutex);
    // Like waitForPending, but queued work does not end it (a loop that must not run it yet).
    bool waitForWake(std::chrono::nanoseconds timeout) SE_EXCLUDES(m_mutex);
    // For a loop that also waits for work of its own kind (a host's tasks) on this queue.
    void wake() SE_EXCLUDES(m_mutex);
    void clear() SE_EXCLUDES(m_mutex);

private:
    bool wait(std::chrono::nanoseconds timeout, bool pendingEnds) SE_EXCLUDES(m_mutex);

    mutable Mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::function<void()>> m_pending SE_GUARDED_BY(m_mutex);
    bool m_woken SE_GUARDED_BY(m_mutex) = false;
    // A poster signals only when someone sleeps on the queue.
    int m_waiters SE_GUARDED_BY(m_mutex) = 0;
    // Lets an idle runPending() skip the lock, so a main loop polling fast never starves posters.
    std::atomic<bool> m_hasPending{false};
};

} // namespace se
