#include "core/Scheduler.h"
#include "base/Engine.h"
#include "core/MainThreadQueue.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

TEST(SchedulerTest, MainThreadQueueFedFromManyThreadsRunsEverythingOnTheCallingThread) {
    se::Scheduler scheduler;
    constexpr int threads = 8, perThread = 2000;
    std::atomic<int> ran{0};
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> wrongThread{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i)
                se::Scheduler::performFunctionInMainThread([&] {
                    if (std::this_thread::get_id() != mainId)
                        wrongThread = true;
                    ++ran;
                });
        });
    }
    while (ran < threads * perThread / 2)
        scheduler.update(0.016f); // frames run while the workers still post
    for (auto& w : workers)
        w.join();
    scheduler.update(0.016f);
    EXPECT_EQ(ran.load(), threads * perThread);
    EXPECT_FALSE(wrongThread);
}

// A frame loop sleeps on the queue between frames; a host's wake-up must never be lost,
// whether it comes before the wait or during it, and is used up by the wait it ends.
TEST(SchedulerTest, MainThreadQueueWakeEndsOneWaitAndLeavesQueuedWorkQueued) {
    se::MainThreadQueue& queue = se::Engine::current().mainQueue();
    queue.clear();
    constexpr auto kNever = std::chrono::hours(1);
    queue.wake();
    EXPECT_TRUE(queue.waitForPending(kNever));
    EXPECT_FALSE(queue.waitForPending(std::chrono::nanoseconds(0)));

    int ran = 0;
    std::thread poster([&] {
        queue.post([&] { ++ran; });
        queue.wake();
    });
    EXPECT_TRUE(queue.waitForWake(kNever));
    poster.join();
    EXPECT_EQ(queue.pendingCount(), 1u); // woken, the work still waits for its loop
    EXPECT_TRUE(queue.waitForPending(std::chrono::nanoseconds(0)));
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(ran, 1);
}

// A poster only makes the wake-up call when it sees the loop asleep: every post in a ping-pong,
// most of them racing the loop on its way into the wait, must end a wait without a timeout
// (a lost one hangs the test).
TEST(SchedulerTest, MainThreadQueueNeverLosesThePostThatRacesTheWait) {
    se::MainThreadQueue& queue = se::Engine::current().mainQueue();
    queue.clear();
    queue.waitForPending(std::chrono::nanoseconds(0)); // uses up a wake-up an earlier test left
    constexpr int rounds = 5000;
    int ran = 0;
    std::binary_semaphore handled(0);
    std::thread poster([&] {
        for (int i = 0; i < rounds; ++i) {
            queue.post([&] {
                ++ran;
                handled.release();
            });
            handled.acquire();
        }
    });
    int ended = 0;
    while (ran < rounds) {
        ended += queue.waitForPending(std::chrono::hours(1)) ? 1 : 0;
        queue.runPending();
    }
    poster.join();
    EXPECT_EQ(ran, rounds);
    EXPECT_EQ(ended, rounds); // each wait ended with work to run, none by its timeout
}

TEST(SchedulerTest, FunctionPostedWhileRunningWaitsForNextFrame) {
    se::Scheduler scheduler;
    int second = 0;
    se::Scheduler::performFunctionInMainThread(
        [&] { se::Scheduler::performFunctionInMainThread([&] { ++second; }); });
    scheduler.update(0);
    EXPECT_EQ(second, 0);
    scheduler.update(0);
    EXPECT_EQ(second, 1);
}

TEST(SchedulerTest, TimersHonourDelayIntervalRepeatAndPause) {
    se::Scheduler scheduler;
    int target = 0;
    int fired = 0;
    scheduler.schedule([&](float) { ++fired; }, &target, 0.5f, 2, 1.0f, false, "t");
    scheduler.update(0.9f);
    EXPECT_EQ(fired, 0);
    scheduler.update(0.1f); // delay reached
    EXPECT_EQ(fired, 1);
    scheduler.pauseTarget(&target);
    scheduler.update(5.0f);
    EXPECT_EQ(fired, 1);
    scheduler.resumeTarget(&target);
    scheduler.update(0.5f);
    scheduler.update(0.5f);
    scheduler.update(0.5f);
    EXPECT_EQ(fired, 3); // repeat 2 = three calls in all
    EXPECT_FALSE(scheduler.isScheduled("t", &target));
}

TEST(SchedulerTest, UpdateRunsEveryFrameUntilUnscheduled) {
    se::Scheduler scheduler;
    int target = 0;
    float total = 0;
    scheduler.scheduleUpdate(&target, [&](float dt) {
        total += dt;
        if (total >= 0.3f)
            scheduler.unscheduleUpdate(&target);
    });
    for (int i = 0; i < 10; ++i)
        scheduler.update(0.1f);
    EXPECT_NEAR(total, 0.3f, 1e-5);
}

} // namespace
