/*
 * Drives an AppLoop over a small headless view, from launch through frames, background and end,
 * and checks the results through counters, recorded calls, pixels read back and GL texture state.
 * TestApp builds the view and a plain green scene in its launch callback, and its flags change
 * what launch does, so a test sets them before start(). The fixture's start() makes the loop and
 * launches the app; the frames after that come from runFrames(), run() or single drawFrame()
 * calls. The Director, the app info and the clock are shared by the whole process, so what a test
 * changes there is put back before the next one.
 */
#include "HeadlessView.h"

#include "se/base/AppInfo.h"
#include "se/base/AutoreleasePool.h"
#include "se/core/Clock.h"
#include "se/director/Director.h"
#include "se/image/Image.h"
#include "se/image/Texture.h"
#include "se/platform/loop/AppLoop.h"
#include "se/platform/loop/PlatformView.h"
#include "se/render/gl/GLTextures.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

#include <cstdio>
#include <vector>

namespace se::test {
namespace {

constexpr Color4B kGreen{0, 200, 0, 255};

// Sets up the view as the app does at launch, and records the lifecycle calls it gets.
class TestApp : public Application {
public:
    bool makeView = true;
    bool launchResult = true;
    // Zero schedules nothing, so the app never ends the director by itself.
    int endAfterFrames = 0;
    std::vector<std::string> calls;

    void initGLContextAttrs() override {
        calls.push_back("attrs");
        GLView::setGLContextAttrs(GLContextAttrs{});
    }
    bool applicationDidFinishLaunching() override {
        calls.push_back("launch");
        Director& director = Director::getInstance();
        // A view the director already has is kept; with makeView false none is made here.
        if (makeView && !director.getOpenGLView())
            director.setOpenGLView(createPlatformView("Sorvane", headless()));
        if (GLView* view = director.getOpenGLView())
            view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
        director.setAnimationInterval(1.f / 60);
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(kGreen, 720, 1280));
        if (endAfterFrames > 0) {
            scene->schedule(
                [this](float) {
                    // Counts down once a step: from 4, the fourth call reaches 0 and ends the
                    // director. A later call would go below zero and not end it again.
                    if (--endAfterFrames == 0)
                        Director::getInstance().end();
                },
                0, "end");
        }
        director.runWithScene(scene);
        return launchResult;
    }
    void applicationDidEnterBackground() override {
        calls.push_back("background");
        Director::getInstance().stopAnimation();
    }
    void applicationWillEnterForeground() override {
        calls.push_back("foreground");
        Director::getInstance().startAnimation();
    }

    // 90 x 160 is the 720 x 1280 design at one eighth, the same shape, so ShowAll leaves no bars
    // and pixel (45, 80) is design point (360, 640).
    static ViewOptions headless() {
        ViewOptions o;
        o.headless = true;
        o.width = 90;
        o.height = 160;
        return o;
    }
};

class AppLoopTest : public ::testing::Test {
protected:
    // The loop goes first, while the director is still there, and the pool is drained last, so
    // that objects let go by either do not live on into the next test.
    void TearDown() override {
        m_loop.reset();
        Director::reset();
        AutoreleasePool::current().drain();
    }

    // Always puts in the headless view, whatever view the caller's options hold; the other options
    // pass through unchanged.
    bool start(LoopOptions options = {}) {
        options.view = TestApp::headless();
        m_loop = std::make_unique<AppLoop>(m_app);
        return m_loop->start(options);
    }

    // Reads the one pixel in the middle of the frame. A failed read is reported here and gives
    // transparent black.
    Color4B centre() {
        uint8_t p[4] = {};
        EXPECT_TRUE(m_loop->getRenderer()->readPixels(45, 80, 1, 1, p));
        return {p[0], p[1], p[2], p[3]};
    }

    // Declared before the loop, which is built on it, so that it is destroyed after the loop.
    TestApp m_app;
    std::unique_ptr<AppLoop> m_loop;
};

TEST_F(AppLoopTest, StartsTheAppAndDrawsItsFrames) {
    ASSERT_TRUE(start());
    EXPECT_EQ(m_app.calls, (std::vector<std::string>{"attrs", "launch"}));
    EXPECT_EQ(Application::getInstance(), &m_app);
    EXPECT_EQ(m_loop->runFrames(3), 3);
    EXPECT_EQ(Director::getInstance().getTotalFrames(), 3u);
    EXPECT_EQ(centre(), kGreen);
    // The scene is one opaque layer over the whole frame: a clear, no draw call.
    EXPECT_EQ(m_loop->getRenderer()->getStats().drawCalls, 0u);
    EXPECT_EQ(m_loop->getRenderer()->getStats().clearedFills, 1u);
}

TEST_F(AppLoopTest, MakesAViewWhenTheAppHasNoneTitledAsTheAppSays) {
    const AppInfo before = getAppInfo();
    AppInfo info;
    info.windowTitle = "Loop Test App";
    setAppInfo(info);
    m_app.makeView = false;
    const bool started = start();
    // Restored before the assertion, since a failing ASSERT leaves the function and the title
    // would stay for later tests.
    setAppInfo(before);
    ASSERT_TRUE(started);
    ASSERT_NE(m_loop->getView(), nullptr);
    EXPECT_EQ(m_loop->getView()->getFrameSize(), Size(90, 160));
    EXPECT_EQ(m_loop->getView()->getViewName(), "Loop Test App");
}

TEST_F(AppLoopTest, AFailedLaunchDoesNotStart) {
    m_app.launchResult = false;
    EXPECT_FALSE(start());
    EXPECT_FALSE(m_loop->isStarted());
    EXPECT_EQ(m_loop->runFrames(2), 0);
}

TEST_F(AppLoopTest, RunStopsWhenTheDirectorEnds) {
    // Must be set before start(), because launch reads it to decide whether to schedule the
    // countdown.
    m_app.endAfterFrames = 4;
    LoopOptions options;
    options.uncapped = true;
    options.maxSeconds = 30; // a bound for a broken loop, not a measurement
    ASSERT_TRUE(start(options));
    // The frame in which the director ends still counts, so the result is 4 and not 3.
    EXPECT_EQ(m_loop->run(), 4);
    EXPECT_TRUE(m_loop->shouldStop());
    EXPECT_EQ(m_loop->runFrames(5), 0);
}

TEST_F(AppLoopTest, RunStopsAtItsTimeBound) {
    LoopOptions options;
    options.maxSeconds = 0.1;
    ASSERT_TRUE(start(options));
    // At 60 frames a second 0.1 s has room for about six frames, but a slow machine may draw
    // fewer, so only one is required.
    EXPECT_GE(m_loop->run(), 1);
    EXPECT_FALSE(Director::getInstance().isEnded());
}

TEST_F(AppLoopTest, BackgroundStopsFramesAndForegroundResumes) {
    ASSERT_TRUE(start());
    m_loop->runFrames(2);
    m_loop->enterBackground();
    m_loop->drawFrame(1.f / 60);
    EXPECT_EQ(Director::getInstance().getTotalFrames(), 2u);
    m_loop->enterForeground();
    m_loop->drawFrame(1.f / 60);
    EXPECT_EQ(Director::getInstance().getTotalFrames(), 3u);
    EXPECT_EQ(m_app.calls, (std::vector<std::string>{"attrs", "launch", "background", "foreground"}));
}

// A session's clock is the time its frames stepped: frames asked for in the background step
// nothing, so the clock stands still there, as it does in the replay, which has no frames for them.
TEST_F(AppLoopTest, SteppedTimeMovesOnlyWithTheFramesStepped) {
    LoopOptions options;
    options.steppedTime = true;
    ASSERT_TRUE(start(options));
    driveClock(true);
    // Gives the clock back on every way out, a failed assertion included.
    struct Undrive {
        ~Undrive() { driveClock(false); }
    } undrive;
    const long long t0 = clockMs();
    m_loop->drawFrame(0.25f);
    // 0.25 and 0.5 are exact in binary, so the milliseconds can be compared for equality.
    EXPECT_EQ(clockMs() - t0, 250);
    m_loop->enterBackground();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_loop->drawFrame(0.25f), FrameOutcome::None);
    // Had the three background calls counted, this would be 1000.
    EXPECT_EQ(clockMs() - t0, 250);
    m_loop->enterForeground();
    m_loop->drawFrame(0.5f);
    // 250 from the first frame and 500 from this one.
    EXPECT_EQ(clockMs() - t0, 750);
}

TEST_F(AppLoopTest, ScreenshotOfTheNextFrameDecodesToTheFrameSize) {
    ASSERT_TRUE(start());
    const std::string path = outputPath("loop_screenshot.png");
    // A picture left by an earlier run would otherwise let the test pass without a new one being
    // written.
    std::remove(path.c_str());
    m_loop->requestScreenshot(path);
    m_loop->runFrames(1);
    RefPtr<Image> image = makeRef<Image>();
    ASSERT_TRUE(image->initWithImageFile(path));
    EXPECT_EQ(image->getWidth(), 90);
    EXPECT_EQ(image->getHeight(), 160);
    // Row 80, column 45, at four bytes a pixel: byte 28980.
    const uint8_t* p = image->getData() + (80 * 90 + 45) * 4;
    EXPECT_EQ((Color4B{p[0], p[1], p[2], p[3]}), kGreen);
}

TEST_F(AppLoopTest, TexturesOfTheNextSceneGoToGlWhileTheLoopWaitsForItsFrame) {
    ASSERT_TRUE(start());
    m_loop->runFrames(1);
    std::vector<uint8_t> red(4 * 4 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    RefPtr<Image> image = makeRef<Image>();
    ASSERT_TRUE(image->initWithRawData(red.data(), 4, 4));
    RefPtr<Texture> texture = makeRef<Texture>();
    ASSERT_TRUE(texture->initWithImage(image.get()));
    Sprite* sprite = Sprite::createWithTexture(texture.get());
    // Four pixels at scale 400 span 1600 units, more than the design's 1280, so the sprite fills
    // the frame.
    sprite->setScale(400);
    sprite->setPosition(Vec2(360, 640));
    Scene* next = Scene::create();
    next->addChild(sprite);
    Director::getInstance().replaceScene(next);
    EXPECT_EQ(texture->glName, 0u);

    // Even a wait of no length sends a texture.
    m_loop->waitForWork(std::chrono::nanoseconds(0));
    EXPECT_NE(texture->glName, 0u) << "sent before the frame that first draws it";
    EXPECT_EQ(texture->uploadedGeneration, texture->getGeneration());
    m_loop->runFrames(1);
    EXPECT_EQ(centre(), (Color4B{255, 0, 0, 255}));
}

// A sprite under an opaque layer over the whole frame is not drawn, so its texture is not sent
// in that frame; it goes while the loop waits, one texture a wait, so that taking the layer away
// uploads nothing.
TEST_F(AppLoopTest, TexturesHiddenUnderACoverGoToGlWhileTheLoopWaits) {
    ASSERT_TRUE(start());
    m_loop->runFrames(1);
    RefPtr<Texture> textures[] = {solidTexture({255, 0, 0, 255}), solidTexture({0, 0, 255, 128})};
    Scene* scene = Director::getInstance().getRunningScene();
    // Both sprites have the same z-order, so the later one, the blue, is drawn over the red.
    for (RefPtr<Texture>& texture : textures) {
        Sprite* sprite = Sprite::createWithTexture(texture.get());
        sprite->setScale(100);
        sprite->setPosition(Vec2(360, 640));
        scene->addChild(sprite, 1);
    }
    const Color4B black{0, 0, 0, 255};
    RefPtr<LayerColor> cover(LayerColor::create(black, 720, 1280));
    scene->addChild(cover.get(), 2);
    ASSERT_EQ(m_loop->drawFrame(1.f / 60), FrameOutcome::Drawn);
    EXPECT_EQ(centre(), black);
    EXPECT_EQ(textures[0]->glName, 0u);
    EXPECT_EQ(textures[1]->glName, 0u);
    // Counted after the covered frame, so that only uploads made by the waits and the uncovered
    // frame show as a difference.
    const unsigned live = gl::liveTextureCount();

    m_loop->waitForWork(std::chrono::nanoseconds(0));
    EXPECT_EQ(gl::liveTextureCount(), live + 1) << "one texture a wait";
    m_loop->waitForWork(std::chrono::nanoseconds(0));
    EXPECT_TRUE(gl::isUploaded(textures[0].get()));
    EXPECT_TRUE(gl::isUploaded(textures[1].get()));

    cover->removeFromParent();
    ASSERT_EQ(m_loop->drawFrame(1.f / 60), FrameOutcome::Drawn);
    // Alpha 128 of 255 leaves 127 of the red and adds 128 of blue; near() allows for rounding.
    EXPECT_TRUE(near(centre(), {127, 0, 128, 255})); // the half-transparent blue over the red
    // Still the two sent by the waits: the frame that uncovered them added none.
    EXPECT_EQ(gl::liveTextureCount(), live + 2);
}

// A loop with no time to spare between frames never waits; a covered texture whose sprite has
// gone must not stay held (with its CPU pixels) until it does.
TEST_F(AppLoopTest, HiddenTexturesNothingElseHoldsGoAtTheNextFrame) {
    ASSERT_TRUE(start());
    m_loop->runFrames(1);
    Scene* scene = Director::getInstance().getRunningScene();
    RefPtr<Texture> texture = solidTexture({255, 0, 0, 255});
    // Watches the texture without keeping it alive.
    WeakRef<Texture> watched(texture.get());
    Sprite* sprite = Sprite::createWithTexture(texture.get());
    sprite->setScale(100);
    sprite->setPosition(Vec2(360, 640));
    scene->addChild(sprite, 1);
    // Gives up the test's own reference, so that the sprite and the loop are what is left to hold
    // the texture.
    texture.reset();
    scene->addChild(LayerColor::create({0, 0, 0, 255}, 720, 1280), 2);
    ASSERT_EQ(m_loop->drawFrame(1.f / 60), FrameOutcome::Drawn);
    ASSERT_TRUE(watched) << "held for its upload while covered";

    sprite->removeFromParent();
    // The pool may still hold the sprite, and through it the texture, until it is drained.
    AutoreleasePool::current().drain();
    ASSERT_TRUE(watched) << "only the loop holds it now";
    scene->addChild(LayerColor::create({0, 0, 255, 255}, 10, 10), 3); // the next frame draws
    ASSERT_EQ(m_loop->drawFrame(1.f / 60), FrameOutcome::Drawn);
    // Let go by the frame alone, as waitForWork() is never called here.
    EXPECT_FALSE(watched);
}

// Constructing an Application makes it the instance. Destroying one clears the instance only if it
// is still the current one, so the first may go after the second has taken over.
TEST(ApplicationInstance, TheLatestAppIsTheInstanceAndAnOldOneLeavesItAlone) {
    auto first = std::make_unique<TestApp>();
    EXPECT_EQ(Application::getInstance(), first.get());
    auto second = std::make_unique<TestApp>();
    EXPECT_EQ(Application::getInstance(), second.get());
    first.reset();
    EXPECT_EQ(Application::getInstance(), second.get());
    second.reset();
    EXPECT_EQ(Application::getInstance(), nullptr);
}

} // namespace
} // namespace se::test
