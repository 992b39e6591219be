// Pictures decoded on the worker pool and handed to the main thread: what the main menu's
// preparation and the download widgets rely on.
#include "../scene/EngineFixture.h"
#include "MainThreadPump.h"
#include "WorkerPoolHold.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/WorkerPool.h"
#include "se/image/PicturePreload.h"
#include "se/image/Texture.h"
#include "se/image/TextureCache.h"
#include "se/scene/Node.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace se::test {
namespace {

// What one callback was handed, and on which thread.
struct Delivery {
    bool called = false;
    Texture* texture = nullptr;
    RefPtr<Texture> kept; // as a sprite would: a texture no longer cached lives as long as its holders
    std::thread::id thread;
    TextureCache::LoadCallback callback() {
        return [this](Texture* t) {
            called = true;
            texture = t;
            kept = t;
            thread = std::this_thread::get_id();
        };
    }
};

class TextureCacheAsyncTest : public EngineTest {
protected:
    void TearDown() override {
        Engine::current().workers().waitIdle();
        Engine::current().mainQueue().runPending();
        EngineTest::TearDown();
    }
    static bool deliverUntil(const std::function<bool()>& done) { return sorvane::test::deliverUntil(done); }
};

TEST_F(TextureCacheAsyncTest, DecodesInTheBackgroundAndHandsTheTextureOverOnTheMainThread) {
    TextureCache& cache = Engine::current().textures();
    const std::string path = writePng("async.png", 6, 4);
    Delivery first, second;
    cache.addImageAsync(path, first.callback());
    cache.addImageAsync(path, second.callback()); // asked again while decoding: joins that decode
    EXPECT_FALSE(first.called) << "handed over through the queue, never from inside the call";
    EXPECT_TRUE(cache.isLoading(path));
    ASSERT_TRUE(deliverUntil([&] { return second.called; }));
    ASSERT_NE(first.texture, nullptr);
    EXPECT_EQ(first.texture->getPixelsWide(), 6);
    EXPECT_EQ(first.texture->getPixelsHigh(), 4);
    EXPECT_EQ(second.texture, first.texture);
    EXPECT_EQ(first.thread, std::this_thread::get_id());
    EXPECT_EQ(cache.getTextureForKey(path), first.texture);
    EXPECT_FALSE(cache.isLoading(path));

    // Cached now: handed over at once, and the file is not read again.
    std::filesystem::remove(path);
    Delivery cached;
    cache.addImageAsync(path, cached.callback());
    EXPECT_TRUE(cached.called);
    EXPECT_EQ(cached.texture, first.texture);
    EXPECT_EQ(cache.addImage(path), first.texture);
}

TEST_F(TextureCacheAsyncTest, MissingAndUndecodableFilesGiveNullAndOneLineEach) {
    TextureCache& cache = Engine::current().textures();
    const std::string garbage = (m_dir / "garbage.png").string();
    std::ofstream(garbage) << "not a picture";
    Delivery missing, broken;
    ::testing::internal::CaptureStderr();
    cache.addImageAsync((m_dir / "missing.png").string(), missing.callback());
    cache.addImageAsync(garbage, broken.callback());
    const bool delivered = deliverUntil([&] { return missing.called && broken.called; });
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(missing.texture, nullptr);
    EXPECT_EQ(broken.texture, nullptr);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("missing.png"), std::string::npos) << err;
    EXPECT_NE(err.find("garbage.png"), std::string::npos) << err;
    EXPECT_EQ(cache.getTextureCount(), 0u);
    EXPECT_FALSE(cache.isLoading(garbage));
}

TEST_F(TextureCacheAsyncTest, CallbackOfAnOwnerThatHasGoneIsDropped) {
    TextureCache& cache = Engine::current().textures();
    const std::string path = writePng("owned.png", 2, 2);
    Delivery ofGone, ofLiving;
    RefPtr<Node> living(Node::create());
    {
        RefPtr<Node> gone = makeRef<Node>();
        cache.addImageAsync(path, gone.get(), ofGone.callback());
    }
    cache.addImageAsync(path, living.get(), ofLiving.callback()); // runs after the first one would have
    ASSERT_TRUE(deliverUntil([&] { return ofLiving.called; }));
    EXPECT_FALSE(ofGone.called);
    EXPECT_NE(ofLiving.texture, nullptr);
}

// A screen's pictures decoded ahead: `ready` once, after every one is cached (a broken one does
// not hold it back), at once when all are cached already, never for an owner that has gone.
TEST_F(TextureCacheAsyncTest, PreloadCallsReadyOnceEveryPictureIsCached) {
    TextureCache& cache = Engine::current().textures();
    const std::vector<std::string> paths = {writePng("a.png", 2, 2), writePng("b.png", 3, 3), "",
                                            (m_dir / "missing.png").string()};
    int ready = 0;
    size_t cachedWhenReady = 0;
    ::testing::internal::CaptureStderr();
    preloadPictures(paths, nullptr, [&] {
        ++ready;
        cachedWhenReady = cache.getTextureCount();
    });
    EXPECT_EQ(ready, 0) << "decoded on the workers, handed over through the queue";
    const bool delivered = deliverUntil([&] { return ready > 0; });
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(cachedWhenReady, 2u);
    EXPECT_NE(cache.getTextureForKey(paths[0]), nullptr);
    EXPECT_NE(cache.getTextureForKey(paths[1]), nullptr);
    Engine::current().workers().waitIdle();
    Engine::current().mainQueue().runPending();
    EXPECT_EQ(ready, 1);

    preloadPictures({paths[0], paths[1]}, nullptr, [&] { ++ready; });
    EXPECT_EQ(ready, 2) << "all cached: ready before the call returns";

    int ofGone = 0, ofLiving = 0;
    RefPtr<Node> living(Node::create());
    {
        RefPtr<Node> gone = makeRef<Node>();
        preloadPictures({writePng("c.png", 2, 2)}, gone.get(), [&] { ++ofGone; });
    }
    preloadPictures({writePng("d.png", 2, 2)}, living.get(), [&] { ++ofLiving; });
    ASSERT_TRUE(deliverUntil([&] { return ofLiving > 0; }));
    Engine::current().workers().waitIdle();
    Engine::current().mainQueue().runPending();
    EXPECT_EQ(ofGone, 0);
    EXPECT_EQ(ofLiving, 1);
}

TEST_F(TextureCacheAsyncTest, AddImageTakesOverADecodeNotYetStartedAndTheFileIsReadOnce) {
    TextureCache& cache = Engine::current().textures();
    const std::string path = writePng("taken.png", 3, 5);
    Delivery waiting;
    Texture* texture = nullptr;
    {
        sorvane::test::WorkerPoolHold hold;
        cache.addImageAsync(path, waiting.callback());
        texture = cache.addImage(path); // needed now: decoded here instead of waiting for a worker
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getPixelsHigh(), 5);
        std::filesystem::remove(path); // a second decode would fail from here on
    }
    ASSERT_TRUE(deliverUntil([&] { return waiting.called; }));
    EXPECT_EQ(waiting.texture, texture);
    EXPECT_EQ(cache.getTextureCount(), 1u);
}

// Whoever decodes a picture, a worker or the main thread that needed it before a worker started
// on it, its texture reaches the main thread under the same key, and the main thread's next keys
// are the same: a session's replay, whose workers keep another pace than the recording's, finds
// the hand-over where the recording ran it.
TEST_F(TextureCacheAsyncTest, TheTextureIsHandedOverUnderOneKeyWhoeverDecodesIt) {
    const std::string path = writePng("keyed.png", 2, 3);
    const auto keysWhen = [&path](bool takenOver) {
        Engine engine; // keys counted from 0
        MainThreadQueue& queue = engine.mainQueue();
        std::vector<MainThreadQueue::Key> ran;
        queue.setRunObserver([&ran](const MainThreadQueue::Key& key) { ran.push_back(key); });
        Delivery delivery;
        {
            sorvane::test::WorkerPoolHold hold;
            engine.textures().addImageAsync(path, delivery.callback());
            if (takenOver) {
                EXPECT_NE(engine.textures().addImage(path), nullptr); // decoded here, the job not started
            }
        }
        engine.workers().waitIdle(); // decoded by the worker, or found taken by the main thread
        if (!takenOver) {
            EXPECT_NE(engine.textures().addImage(path), nullptr); // decoded, not handed over yet
        }
        queue.post([] {});
        queue.runPending();
        EXPECT_NE(delivery.texture, nullptr);
        engine.textures().removeAllTextures();
        return ran;
    };
    const std::vector<MainThreadQueue::Key> byWorker = keysWhen(false);
    EXPECT_EQ(byWorker.size(), 2u) << "the hand-over and the main thread's own post";
    EXPECT_EQ(keysWhen(true), byWorker);
}

TEST_F(TextureCacheAsyncTest, RemovedWhileDecodingReachesItsCallersButNotTheCache) {
    TextureCache& cache = Engine::current().textures();
    const std::string path = writePng("removed.png", 4, 4);
    Delivery delivery;
    {
        sorvane::test::WorkerPoolHold hold;
        cache.addImageAsync(path, delivery.callback());
        cache.removeTextureForKey(path);
        EXPECT_FALSE(cache.isLoading(path));
    }
    ASSERT_TRUE(deliverUntil([&] { return delivery.called; }));
    ASSERT_NE(delivery.texture, nullptr);
    EXPECT_EQ(delivery.texture->getPixelsWide(), 4);
    EXPECT_EQ(cache.getTextureForKey(path), nullptr);
}

} // namespace
} // namespace se::test
