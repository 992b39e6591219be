#include "TempDir.h"

#include "se/audio/AudioPlayer.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/Scheduler.h"
#include "se/core/WorkerPool.h"
#include "se/director/Director.h"
#include "se/files/FileUtils.h"
#include "se/image/Image.h"
#include "se/image/TextureCache.h"
#include "se/input/EventDispatcher.h"
#include "se/net/HttpClient.h"
#include "se/scene/Scene.h"
#include "se/scene/SceneContext.h"
#include "se/storage/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using se::Engine;

namespace {

// A node that notes, as it goes, which services its engine still had.
class WitnessNode : public se::Node {
public:
    static WitnessNode* create(std::vector<std::string>* log) {
        auto* node = se::createAutoreleased<WitnessNode>();
        node->m_log = log;
        return node;
    }
    bool init() override { return Node::init(); }
    ~WitnessNode() override {
        Engine& engine = Engine::current();
        m_log->push_back(std::string("node gone; textures ") +
                         (engine.has(Engine::Slot::Textures) ? "kept" : "gone") + ", user defaults " +
                         (engine.has(Engine::Slot::UserDefaults) ? "kept" : "gone"));
    }

private:
    std::vector<std::string>* m_log = nullptr;
};

} // namespace

// Everything the first engine was given (a running scene, a timer, a listener, posted work, a
// texture, paths, a stored value, an audio record) is gone from the second, made right after it.
TEST(EngineContext, TheNextEngineStartsWithNothingOfTheLastOne) {
    sorvane::test::TempDir temp("se-engine-");
    ASSERT_FALSE(temp.path().empty());
    const std::string writable = temp.path().string() + "/";
    const std::string defaultWritable = Engine::current().files().getWritablePath();
    int ticks = 0, posted = 0;
    std::vector<std::string> log;
    {
        Engine first;
        EXPECT_EQ(&Engine::current(), &first);
        first.files().setWritablePath(writable);
        first.director().setWinSizeWithoutView({1080, 1920});
        se::Scene* scene = se::Scene::create();
        first.director().runWithScene(scene);
        scene->addChild(WitnessNode::create(&log));
        scene->schedule([&](float) { ++ticks; }, 0.f, "tick");
        first.events().addEventListenerWithSceneGraphPriority(se::EventListenerKeyboard::create(), scene);
        first.director().stepFrame(0.1f);
        ASSERT_EQ(ticks, 1);
        first.mainQueue().post([&] { ++posted; });
        auto image = se::makeRef<se::Image>();
        const uint8_t pixel[4] = {255, 0, 0, 255};
        ASSERT_TRUE(image->initWithRawData(pixel, 1, 1));
        ASSERT_NE(first.textures().addImage(image.get(), "red"), nullptr);
        se::UserDefaults::getInstance()->setIntegerForKey("UDKey_Test", 7);
        se::AudioPlayer::getInstance()->playEffect("sounds/missing.wav");
        ASSERT_FALSE(first.audio().getRecord().empty());
        EXPECT_EQ(se::HttpClient::getInstance(), &first.http());
    }
    // Scenes go before the caches and the stores they may still use.
    EXPECT_EQ(log, std::vector<std::string>{"node gone; textures kept, user defaults kept"});
    EXPECT_EQ(posted, 0) << "work queued for a torn-down engine never runs";

    Engine second;
    EXPECT_EQ(&Engine::current(), &second);
    EXPECT_EQ(second.director().getRunningScene(), nullptr);
    EXPECT_EQ(second.director().getWinSize(), se::Size(720, 1280));
    second.director().stepFrame(0.1f);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(second.mainQueue().pendingCount(), 0u);
    EXPECT_EQ(second.events().getListenerCount(), 0u);
    EXPECT_EQ(second.textures().getTextureCount(), 0u);
    EXPECT_EQ(second.files().getWritablePath(), defaultWritable);
    EXPECT_TRUE(second.audio().getRecord().empty());
    EXPECT_EQ(second.http().getInFlightCount(), 0u);

    // What the first stored was written to its own folder, and only there.
    se::UserDefaults reopened(writable + se::UserDefaults::kFileName);
    EXPECT_EQ(reopened.getIntegerForKey("UDKey_Test"), 7);
}

// An engine made while another is current stands in for it until it goes.
TEST(EngineContext, AnInnerEngineStandsInForTheOuterOneWhileItLives) {
    Engine& outer = Engine::current();
    se::Scene* outerScene = se::Scene::create();
    outer.director().runWithScene(outerScene);
    {
        Engine inner;
        EXPECT_EQ(&Engine::current(), &inner);
        EXPECT_EQ(se::Director::getInstance().getRunningScene(), nullptr);
        EXPECT_NE(&inner.scene(), &outer.scene());
    }
    EXPECT_EQ(&Engine::current(), &outer);
    EXPECT_EQ(se::Director::getInstance().getRunningScene(), outerScene);
}

// Work the worker pool runs during the teardown still finds the main-thread queue it posts to.
TEST(EngineContext, WorkersFinishBeforeTheQueueTheyPostToGoes) {
    std::atomic<int> ran{0}; // the pool runs jobs several at once
    {
        Engine engine;
        se::MainThreadQueue* queue = &engine.mainQueue();
        for (int i = 0; i < 8; ++i)
            engine.workers().post([queue, &ran] {
                ++ran;
                queue->post([] {});
            });
    }
    EXPECT_EQ(ran.load(), 8);
}

#if SE_THREAD_CHECKS
// The director belongs to its engine's thread: another thread reaching for it is stopped at once.
// (The death test's child hears no test events, so it makes its engine itself.)
TEST(EngineContextDeathTest, TheDirectorOffTheMainThreadAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Engine engine;
            std::thread other([] { se::Director::getInstance(); });
            other.join();
        },
        "director called off the engine's main thread");
}
#endif
