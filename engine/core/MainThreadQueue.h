#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace se {

// Functions handed to the main (GL) thread from any thread. The scheduler runs
// everything queued so far at the start of each frame, in order of posting.
class MainThreadQueue {
public:
    static MainThreadQueue& instance();

    void post(std::function<void()> fn);
    // Runs what was queued before the call; functions posted while running wait for the next frame.
    size_t runPending();
    size_t pendingCount() const;
    // Blocks until something is queued or `timeout` has passed; true when work is waiting.
    bool waitForPending(std::chrono::milliseconds timeout);
    void clear();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<std::function<void()>> m_pending;
    // Lets an idle runPending() skip the lock, so a main loop polling fast never starves posters.
    std::atomic<bool> m_hasPending{false};
};

} // namespace se
