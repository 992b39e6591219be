#include "se/core/WorkerPool.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A gate the test opens; jobs say when they are inside it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    bool open = false;

    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void waitInside(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return inside >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Records the pool's count when what a job captured goes.
struct CountAtDestruction {
    CountAtDestruction(se::WorkerPool* pool_, size_t* seen_) : pool(pool_), seen(seen_) {}
    se::WorkerPool* pool;
    size_t* seen;
    ~CountAtDestruction() { *seen = pool->busyCount(); }
};

TEST(WorkerPoolTest, BusyCountHoldsQueuedAndRunningJobsUntilTheirResultIsHandedOn) {
    se::MainThreadQueue& queue = se::Engine::current().mainQueue();
    queue.clear();
    se::WorkerPool pool(1);
    EXPECT_EQ(pool.busyCount(), 0u);
    Gate gate;
    size_t countAtDestruction = 99;
    auto captured = std::make_shared<CountAtDestruction>(&pool, &countAtDestruction);
    pool.post([&gate, captured = std::move(captured)] { gate.pass(); });
    pool.post([&queue] { queue.post([] {}); }); // hands a result to the main thread
    gate.waitInside(1);
    EXPECT_EQ(pool.busyCount(), 2u); // one running, one queued behind it

    gate.release();
    pool.waitIdle();
    EXPECT_EQ(pool.busyCount(), 0u);
    // The first job still counted while what it captured went (beside the second, queued).
    EXPECT_EQ(countAtDestruction, 2u);
    // The second stopped counting only once its result was queued: never in neither place.
    EXPECT_EQ(queue.pendingCount(), 1u);
    EXPECT_EQ(queue.runPending(), 1u);
}

} // namespace
