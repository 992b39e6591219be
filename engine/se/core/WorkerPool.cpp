#include "se/core/WorkerPool.h"

#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"

namespace se {

WorkerPool& Engine::workers() {
    return service<WorkerPool>(Slot::Workers, [] { return new WorkerPool(WorkerPool::kEngineThreads); });
}

WorkerPool::WorkerPool(size_t threads) : m_threadCount(threads > 0 ? threads : 1) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        Lock lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads); // no thread starts once stopping
    }
    m_wake.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

void WorkerPool::post(std::function<void()> job) {
    // What the job hands to the main thread carries the key taken here (see MainThreadQueue).
    post(std::move(job), Engine::current().mainQueue().keyForHandOff());
}

void WorkerPool::post(std::function<void()> job, std::string key) {
    job = [key = std::move(key), job = std::move(job)]() mutable {
        MainThreadQueue::KeyScope scope(std::move(key));
        job();
        job = nullptr;
    };
    {
        Lock lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // Threads come one per job waiting, up to the pool's size.
        if (!m_stopping && m_threads.size() < m_threadCount &&
            m_jobs.size() - m_next > m_threads.size() - m_running)
            m_threads.emplace_back([this] { run(); });
    }
    m_wake.notify_one();
}

void WorkerPool::waitIdle() {
    Lock lock(m_mutex);
    lock.wait(m_idle, [this]() SE_REQUIRES(m_mutex) { return m_next == m_jobs.size() && m_running == 0; });
}

size_t WorkerPool::busyCount() const {
    Lock lock(m_mutex);
    return m_jobs.size() - m_next + m_running;
}

void WorkerPool::run() {
    Lock lock(m_mutex);
    for (;;) {
        lock.wait(m_wake, [this]() SE_REQUIRES(m_mutex) { return m_stopping || m_next < m_jobs.size(); });
        if (m_next == m_jobs.size()) // stopping, and nothing left to run
            return;
        std::function<void()> job = std::move(m_jobs[m_next++]);
        if (m_next == m_jobs.size()) {
            m_jobs.clear();
            m_next = 0;
        }
        ++m_running;
        lock.unlock();
        job();
        job = nullptr; // what the job captured goes on this thread, before the pool counts it done
        lock.lock();
        --m_running;
        if (m_running == 0 && m_next == m_jobs.size())
            m_idle.notify_all();
    }
}

} // namespace se
