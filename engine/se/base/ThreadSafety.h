#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Clang's thread-safety analysis (-Wthread-safety, on in the clang tree): state marked
// SE_GUARDED_BY(m) is only touched with m held. Other compilers see nothing.
#if defined(__clang__)
#define SE_THREAD_ATTR(x) __attribute__((x))
#else
#define SE_THREAD_ATTR(x)
#endif
#define SE_CAPABILITY(x) SE_THREAD_ATTR(capability(x))
#define SE_SCOPED_CAPABILITY SE_THREAD_ATTR(scoped_lockable)
#define SE_GUARDED_BY(x) SE_THREAD_ATTR(guarded_by(x))
#define SE_REQUIRES(...) SE_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define SE_EXCLUDES(...) SE_THREAD_ATTR(locks_excluded(__VA_ARGS__))
#define SE_ACQUIRE(...) SE_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define SE_RELEASE(...) SE_THREAD_ATTR(release_capability(__VA_ARGS__))
#define SE_NO_THREAD_SAFETY_ANALYSIS SE_THREAD_ATTR(no_thread_safety_analysis)

namespace se {

// std::mutex as a capability the analysis knows.
class SE_CAPABILITY("mutex") Mutex {
public:
    void lock() SE_ACQUIRE() { m_mutex.lock(); }
    void unlock() SE_RELEASE() { m_mutex.unlock(); }
    std::mutex& native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

// Holds a Mutex for its scope; unlock()/lock() let a waiter or a caller step out in between.
class SE_SCOPED_CAPABILITY Lock {
public:
    explicit Lock(Mutex& mutex) SE_ACQUIRE(mutex) : m_lock(mutex.native()) {}
    ~Lock() SE_RELEASE() {} // NOLINT(modernize-use-equals-default): the analysis needs a body to release at
    void unlock() SE_RELEASE() { m_lock.unlock(); }
    void lock() SE_ACQUIRE() { m_lock.lock(); }
    // Waits on `cv` with the mutex released meanwhile and held again on return.
    template <typename Pred> void wait(std::condition_variable& cv, Pred pred) { cv.wait(m_lock, pred); }
    template <typename Clock, typename Duration, typename Pred>
    bool waitUntil(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& until,
                   Pred pred) {
        return cv.wait_until(m_lock, until, pred);
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

} // namespace se
