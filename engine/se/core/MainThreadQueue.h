#pragma once

#include "se/base/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace se {

// Functions handed to the main (GL) thread from any thread. The scheduler runs
// everything queued so far at the start of each frame, in order of posting; a frame loop that
// sleeps on the queue between frames (waitForPending) runs them as soon as they are posted.
// One per engine (Engine::mainQueue()).
//
// Every function carries a key that names where it came from, the same in every run that does
// the same on the main thread: a post made on the main thread takes a new number there ("7");
// work handed to a worker (WorkerPool) or an HTTP transfer takes its number when it is handed
// over, and what that work posts is the number and its own count ("7.0", "7.1"; work it hands
// on in turn "7/0"). A session recording notes the key of each function as it runs; its replay
// holds the queue and runs each function by its key where the recording ran it.
class MainThreadQueue {
public:
    using Key = std::string;

    void post(std::function<void()> fn) SE_EXCLUDES(m_mutex);
    // With the key of the work that posts it (an HTTP transfer's, taken at send time).
    void post(std::function<void()> fn, Key key) SE_EXCLUDES(m_mutex);
    // Runs what was queued before the call; functions posted while running wait for the next frame.
    // While held, runs what the held runner lets run instead.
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

    // Main thread: a key for work about to be handed to another thread.
    Key newKey() SE_EXCLUDES(m_mutex);
    // Sees the key of every function just before it runs (main thread).
    void setRunObserver(std::function<void(const Key&)> observer);
    // Held: runPending() and the frame loop run nothing of their own; runKey() runs one function
    // by its key, and `heldRunner` (if any) is what runPending() does instead (the frame's share).
    void setHeld(bool held, std::function<size_t()> heldRunner = {}) SE_EXCLUDES(m_mutex);
    // Held queue: waits until the function with this key has been posted (at most `timeout`), then
    // runs it. False when it did not come.
    bool runKey(const Key& key, std::chrono::nanoseconds timeout) SE_EXCLUDES(m_mutex);

    // The key that posts from this thread carry while it runs work handed over under `key`;
    // the previous one comes back at the end of the scope.
    class KeyScope {
    public:
        explicit KeyScope(Key key);
        ~KeyScope();
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;

    private:
        Key m_key;
        const Key* m_saved;
        uint32_t m_savedPosts, m_savedHandOffs;
    };
    // For work about to be handed over from this thread: a new key on the main thread, the
    // current work's key and count on a thread that runs keyed work, "" elsewhere.
    Key keyForHandOff() SE_EXCLUDES(m_mutex);

private:
    struct Pending {
        Key key;
        std::function<void()> fn;
    };
    bool wait(std::chrono::nanoseconds timeout, bool pendingEnds) SE_EXCLUDES(m_mutex);
    void push(Pending p) SE_EXCLUDES(m_mutex);
    void runOne(Pending& p);

    mutable Mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Pending> m_pending SE_GUARDED_BY(m_mutex);
    bool m_woken SE_GUARDED_BY(m_mutex) = false;
    // A poster signals only when someone sleeps on the queue.
    int m_waiters SE_GUARDED_BY(m_mutex) = 0;
    // Lets an idle runPending() skip the lock, so a main loop polling fast never starves posters.
    std::atomic<bool> m_hasPending{false};
    std::atomic<uint64_t> m_nextKey{0};
    std::atomic<bool> m_held{false};
    std::function<size_t()> m_heldRunner;          // main thread only
    std::function<void(const Key&)> m_runObserver; // main thread only
};

} // namespace se
