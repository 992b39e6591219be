#pragma once

#include "se/base/ThreadSafety.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace se {

// A few threads for CPU work that must stay off the main (GL) thread: decoding pictures, opening
// files. Jobs run in the order posted, several at once; a job hands its result back to the main
// thread itself (MainThreadQueue). The threads start with the first job and are joined when the
// pool goes, after the jobs already posted have run.
class WorkerPool {
public:
    // The engine's pool (Engine::workers()) has two threads: enough to overlap the decoding of a
    // screen's pictures with the rest of the start-up, few enough to leave the cores to the GL
    // thread and the rasteriser.
    static constexpr size_t kEngineThreads = 2;

    explicit WorkerPool(size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job) SE_EXCLUDES(m_mutex);
    // With the hand-over key taken by the caller (MainThreadQueue::keyForHandOff), for work that
    // the main thread may end up doing itself and then hands over under the same key.
    void post(std::function<void()> job, std::string key) SE_EXCLUDES(m_mutex);
    size_t threadCount() const { return m_threadCount; }
    // Blocks until every job posted so far has run (for tests and orderly shutdown).
    void waitIdle() SE_EXCLUDES(m_mutex);
    // Jobs posted and not finished: queued or running. A job is counted until it has returned and
    // what it captured is gone, so what it handed to the main thread is queued there before it
    // stops counting here.
    size_t busyCount() const SE_EXCLUDES(m_mutex);

private:
    void run() SE_EXCLUDES(m_mutex);

    const size_t m_threadCount;
    mutable Mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::vector<std::function<void()>> m_jobs SE_GUARDED_BY(m_mutex); // a queue: taken from the front
    size_t m_next SE_GUARDED_BY(m_mutex) = 0;
    size_t m_running SE_GUARDED_BY(m_mutex) = 0;
    bool m_stopping SE_GUARDED_BY(m_mutex) = false;
    std::vector<std::thread> m_threads SE_GUARDED_BY(m_mutex);
};

} // namespace se
