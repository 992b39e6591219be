#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/Random.h"
#include "se/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Key = se::MainThreadQueue::Key;

// What one run of the same main-thread steps leaves: the keys of the functions as they ran.
std::vector<Key> keysOfOneRun() {
    se::Engine engine;
    se::MainThreadQueue& queue = engine.mainQueue();
    std::vector<Key> ran;
    queue.setRunObserver([&](const Key& key) { ran.push_back(key); });
    queue.post([] {});                // a post made on the main thread
    engine.workers().post([&engine] { // a worker job: its two posts and a job it hands on
        engine.mainQueue().post([] {});
        engine.mainQueue().post([] {});
        engine.workers().post([&engine] { engine.mainQueue().post([] {}); });
    });
    std::thread([key = queue.keyForHandOff(), &engine]() mutable { // a thread of the app's own
        se::MainThreadQueue::KeyScope scope(std::move(key));
        engine.mainQueue().post([] {});
    })
        .join();
    engine.workers().waitIdle(); // also the job handed on, posted before its parent returned
    queue.runPending();
    std::sort(ran.begin(), ran.end()); // workers post in their own order; the keys are the same
    return ran;
}

TEST(MainThreadKeys, NameEachFunctionByTheMainThreadStepThatHandedItsWorkOver) {
    const std::vector<Key> first = keysOfOneRun();
    EXPECT_EQ(first, (std::vector<Key>{"0", "1.0", "1.1", "1/0.0", "2.0"}));
    EXPECT_EQ(keysOfOneRun(), first) << "another run of the same steps has the same keys";
}

// A held queue runs nothing of its own; each function runs when it is asked for by its key, in
// the order asked, whatever the order it was posted in.
TEST(MainThreadKeys, AHeldQueueRunsFunctionsByKeyInTheOrderAsked) {
    se::MainThreadQueue queue;
    std::vector<int> ran;
    queue.setHeld(true);
    queue.post([&] { ran.push_back(1); }, "a");
    queue.post([&] { ran.push_back(2); }, "b");
    EXPECT_EQ(queue.runPending(), 0u);
    EXPECT_TRUE(ran.empty());
    std::thread late([&] { queue.post([&] { ran.push_back(3); }, "c"); });
    EXPECT_TRUE(queue.runKey("c", std::chrono::seconds(30))) << "waits for a function still to come";
    late.join();
    EXPECT_TRUE(queue.runKey("b", std::chrono::seconds(30)));
    // Every poster has finished (late is joined): a key not pending now never comes, so it is
    // looked for once, without waiting.
    EXPECT_FALSE(queue.runKey("z", std::chrono::nanoseconds::zero()));
    EXPECT_EQ(ran, (std::vector<int>{3, 2}));
    queue.setHeld(false);
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{3, 2, 1}));
}

TEST(SeededRandom, DrawsTheSameNumbersFromTheSameSeedAndNothingUnseeded) {
    unsigned char a[24], b[24];
    EXPECT_FALSE(se::drawSeeded(a, sizeof a));
    se::seedRandom(42);
    ASSERT_TRUE(se::drawSeeded(a, sizeof a));
    se::seedRandom(42);
    ASSERT_TRUE(se::drawSeeded(b, sizeof b));
    se::unseedRandom();
    EXPECT_EQ(std::string(a, a + sizeof a), std::string(b, b + sizeof b));
    EXPECT_FALSE(se::drawSeeded(a, sizeof a));
}

} // namespace
