#pragma once

#include "base/Engine.h"
#include "core/WorkerPool.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace sorvane::test {

// Keeps every thread of the shared pool busy for as long as it lives, so that a test decides when
// the work it queued may start.
class WorkerPoolHold {
public:
    explicit WorkerPoolHold(size_t threads = se::Engine::current().workers().threadCount())
        : m_threads(threads) {
        for (size_t i = 0; i < threads; ++i) {
            se::Engine::current().workers().post([this] {
                std::unique_lock<std::mutex> lock(m_mutex);
                ++m_started;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
                ++m_left;
                m_changed.notify_all();
            });
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started == m_threads; });
    }
    // The jobs use this object until they have left it.
    ~WorkerPoolHold() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_left == m_threads; });
    }

private:
    const size_t m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_started = 0, m_left = 0;
    bool m_released = false;
};

} // namespace sorvane::test
