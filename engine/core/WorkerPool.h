#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace se {

// A few threads for CPU work that must stay off the main (GL) thread: decoding pictures, opening
// files. Jobs run in the order posted, several at once; a job hands its result back to the main
// thread itself (MainThreadQueue). The threads start with the first job and are joined when the
// pool goes, after the jobs already posted have run.
class WorkerPool {
public:
    // The process-wide pool, with two threads: enough to overlap the decoding of a screen's pictures
    // with the rest of the start-up, few enough to leave the cores to the GL thread and the rasteriser.
    static WorkerPool& shared();

    explicit WorkerPool(size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);
    size_t threadCount() const { return m_threadCount; }
    // Blocks until every job posted so far has run (for tests and orderly shutdown).
    void waitIdle();
    // Jobs posted and not finished: queued or running. A job is counted until it has returned and
    // what it captured is gone, so what it handed to the main thread is queued there before it
    // stops counting here.
    size_t busyCount() const;

private:
    void run();

    const size_t m_threadCount;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::vector<std::function<void()>> m_jobs; // a queue: taken from the front
    size_t m_next = 0;
    size_t m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace se
