/*
 * Checks the app shell, the main layer and the loading scene by driving them against an installed
 * view and a recording host, whose calls are then counted by name. Tests that need a view install
 * one first, then launch the shell or put a scene on the director, and push events in through key
 * dispatch, stepped frames or the host's native entry points. The director, the GL context
 * attributes and the host's call record are reached as shared state, so several tests set a
 * contrary value or clear the record before the step they measure. Scenes are looked up by tag:
 * 1000 for the loading layer, 1001 for the main menu.
 */
#include "ShellTestSupport.h"

#include "MainThreadPump.h"
#include "WorkerPoolHold.h"

#include "base/AutoreleasePool.h"
#include "base/Engine.h"
#include "image/TextureCache.h"
#include "input/EventDispatcher.h"
#include "scene/ProgressTimer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scenes/IntroScene.h"
#include "shell/AppShell.h"
#include "shell/QKMainLayer.h"

#include <cmath>

namespace {

using AppShellTest = ShellTest;

// The attributes start with depth 16, stencil 0 and 4 samples, all unlike the expected 24, 8 and
// 0, so the test cannot pass on values that were already there.
TEST_F(AppShellTest, AsksForTheAppsSurfaceFormat) {
    se::GLContextAttrs other;
    other.depthBits = 16;
    other.stencilBits = 0;
    other.multisamplingCount = 4;
    se::GLView::setGLContextAttrs(other);
    AppShell shell;
    shell.initGLContextAttrs();
    const se::GLContextAttrs a = se::GLView::getGLContextAttrs();
    EXPECT_EQ((std::vector<int>{a.redBits, a.greenBits, a.blueBits, a.alphaBits, a.depthBits, a.stencilBits,
                                a.multisamplingCount}),
              (std::vector<int>{8, 8, 8, 8, 24, 8, 0}));
}

struct FrameCase {
    float width, height;
    float scale; // show-all: the smaller of the two axis scales
};

class LaunchTest : public ShellTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(LaunchTest, KeepsTheHostsViewAndRunsTheLoadingScene) {
    const FrameCase& c = GetParam();
    se::GLView* view = installPlainView(c.width, c.height);
    se::Director& director = se::Director::getInstance();
    // Switched on beforehand so that the later check proves launching turns it off.
    director.setDisplayStats(true);
    AppShell shell;
    EXPECT_TRUE(shell.applicationDidFinishLaunching());

    EXPECT_EQ(director.getOpenGLView(), view) << "a view the host made is kept";
    EXPECT_FALSE(director.isDisplayStats());
    EXPECT_EQ(director.getAnimationInterval(), 0.016666668f);
    EXPECT_EQ(view->getDesignResolutionSize(), se::Size(720, 1280));
    EXPECT_EQ(view->getResolutionPolicy(), se::ResolutionPolicy::ShowAll);
    // The number behind the policy is pinned as well as its name, so reordering the enum fails
    // here.
    EXPECT_EQ(static_cast<int>(view->getResolutionPolicy()), 2);
    // Both axes must have the same scale; a policy that stretched the picture would give two
    // different ones on frames that are not 9:16.
    EXPECT_FLOAT_EQ(view->getScaleX(), c.scale);
    EXPECT_FLOAT_EQ(view->getScaleY(), c.scale);
    EXPECT_EQ(director.getWinSize(), se::Size(720, 1280));

    se::Scene* scene = director.getRunningScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<IntroScene*>(scene->getChildByTag(1000)), nullptr);
    EXPECT_EQ(host::calls(), std::vector<std::string>{"JniAndroid_M_Authority"})
        << "the boot sequence waits for NativeJniEngineStart";
}

// The scale is min(width / 720, height / 1280). For 1200x1600 that is min(1.667, 1.25) = 1.25, and
// for 1600x900 it is min(2.22, 0.703), so the height decides in both; the first two frames have
// the design's own shape.
INSTANTIATE_TEST_SUITE_P(Frames, LaunchTest,
                         ::testing::Values(FrameCase{720, 1280, 1.0f}, FrameCase{1080, 1920, 1.5f},
                                           FrameCase{1200, 1600, 1.25f},
                                           FrameCase{1600, 900, 900.0f / 1280}));

TEST_F(AppShellTest, BackgroundStopsTheLoopAndEachForegroundChecksTheOfferWallOnce) {
    installPlainView();
    se::Director& director = se::Director::getInstance();
    AppShell shell;
    // Three rounds show that the check is repeated on each return and does not pile up: in round 2
    // the count is still 1 after going away and 2 after coming back.
    for (int round = 1; round <= 3; ++round) {
        shell.applicationDidEnterBackground();
        EXPECT_FALSE(director.isAnimating());
        EXPECT_EQ(host::count("JniOfferWallPointCheck"), round - 1) << "going away asks nothing";
        shell.applicationWillEnterForeground();
        EXPECT_TRUE(director.isAnimating());
        EXPECT_EQ(host::count("JniOfferWallPointCheck"), round);
    }
    // The three checks are the only host calls in all the rounds, so neither direction asks the
    // host for anything else.
    EXPECT_EQ(host::calls().size(), 3u);
}

TEST_F(AppShellTest, StartupHookLeavesExactlyOneShell) {
    appShellStartup();
    AppShell* first = currentAppShell();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(se::Application::getInstance(), first);
    appShellStartup();
    AppShell* second = currentAppShell();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(se::Application::getInstance(), second);
    EXPECT_NE(second, first); // (the first was destroyed: AddressSanitizer would report a leak)
}

// A layer as the screens use it, in a running scene.
QKMainLayer* runMainLayer() {
    // The view must be installed before this runs, as both callers do. The returned pointer is
    // borrowed: the scene holds the layer, so it is good only while the layer stays in that scene.
    se::Scene* scene = se::Scene::create();
    QKMainLayer* layer = QKMainLayer::create();
    scene->addChild(layer);
    se::Director::getInstance().runWithScene(scene);
    return layer;
}

// The frame is 1080x1920, yet the layer must report the design size and not the frame's pixels.
TEST_F(AppShellTest, MainLayerKeepsTheWindowSize) {
    installPlainView(1080, 1920);
    QKMainLayer* layer = QKMainLayer::create();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getWinSize(), se::Size(720, 1280));
}

// A key event and the number of exit requests it should cause.
struct KeyCase {
    se::KeyCode key;
    bool pressed;
    int exits;
};

class MainLayerKeyTest : public ShellTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MainLayerKeyTest, OnlyAReleasedBackKeyGoesToTheBackHandler) {
    installPlainView();
    runMainLayer();
    se::Director::getInstance().getEventDispatcher().dispatchKey(GetParam().key, GetParam().pressed);
    EXPECT_EQ(host::count("JniAppExit"), GetParam().exits); // screen code 1001: exit through the host
}

// Back is tried both ways, since acting on the press too would ask for two exits per keystroke.
// The cast 140 covers a code given as a bare number.
INSTANTIATE_TEST_SUITE_P(Keys, MainLayerKeyTest,
                         ::testing::Values(KeyCase{se::KeyCode::Back, false, 1},
                                           KeyCase{se::KeyCode::Back, true, 0},
                                           KeyCase{se::KeyCode::Enter, false, 0},
                                           KeyCase{se::KeyCode::Space, false, 0},
                                           KeyCase{static_cast<se::KeyCode>(140), false, 0}));

TEST_F(AppShellTest, MainLayerStopsListeningWhenItLeavesTheStage) {
    installPlainView();
    QKMainLayer* layer = runMainLayer();
    // The layer is not used after this line, because the scene may have held the last reference to
    // it.
    layer->removeFromParent();
    se::Director::getInstance().getEventDispatcher().dispatchKey(se::KeyCode::Back, false);
    EXPECT_EQ(host::count("JniAppExit"), 0);
}

using IntroSceneTest = ShellTest;

TEST_F(IntroSceneTest, BuildsPictureHiddenSpinnerAndEmptyBar) {
    installPlainView();
    se::Scene* scene = IntroScene::createScene();
    ASSERT_NE(scene, nullptr);
    auto* intro = dynamic_cast<IntroScene*>(scene->getChildByTag(1000));
    ASSERT_NE(intro, nullptr);
    // The order of the children is checked below by index: picture, spinner, bar. Adding a child
    // or changing the order breaks those checks.
    ASSERT_EQ(intro->getChildrenCount(), 3u);

    const auto& children = intro->getChildren();
    auto* picture = dynamic_cast<se::Sprite*>(children.at(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getPosition(), se::Vec2(360, 640));

    se::Sprite* spinner = intro->getProgressSprite();
    EXPECT_EQ(children.at(1), spinner);
    EXPECT_EQ(spinner->getPosition(), se::Vec2(360, 640));
    EXPECT_FALSE(spinner->isVisible());
    // The turning action is already running while the spinner is hidden, so showing it is enough
    // to see it turn.
    EXPECT_EQ(spinner->getNumberOfRunningActions(), 1u);

    se::ProgressTimer* bar = intro->getProgressBar();
    EXPECT_EQ(children.at(2), bar);
    EXPECT_EQ(bar->getLocalZOrder(), 10);
    EXPECT_EQ(bar->getType(), se::ProgressTimer::Type::Bar);
    EXPECT_EQ(bar->getMidpoint(), se::Vec2(0, 0));
    EXPECT_EQ(bar->getBarChangeRate(), se::Vec2(1, 0));
    EXPECT_EQ(bar->getAnchorPoint(), se::Vec2(0, 0));
    EXPECT_EQ(bar->getPosition(), se::Vec2(0, 0));
    // The bar is stretched to the design width of 720 from its bottom-left anchor, and fills along
    // x only.
    EXPECT_EQ(bar->getScaleX(), 720.0f);
    EXPECT_EQ(bar->getPercentage(), 0.0f);

    EXPECT_EQ(host::calls(), std::vector<std::string>{"JniAndroid_M_Authority"});
}

TEST_F(IntroSceneTest, MainMenuWaitsForThePicturesItDecodesInTheBackground) {
    installPlainView();
    se::Director& director = se::Director::getInstance();
    IntroScene* intro = nullptr;
    {
        // The hold must exist before the scene is created; otherwise decoding could finish early
        // and the "still loading" checks would depend on timing.
        sorvane::test::WorkerPoolHold hold; // nothing decodes until it goes
        director.runWithScene(IntroScene::createScene());
        intro = static_cast<IntroScene*>(director.getRunningScene()->getChildByTag(1000));
        EXPECT_FALSE(intro->isMainScenePrepared());
        // Asked for too early on purpose: the request has to be remembered, since nothing repeats
        // it once the hold is gone.
        intro->callMainScene();
        director.stepFrame(1.0f / 60);
        EXPECT_EQ(director.getRunningScene()->getChildByTag(1000), intro) << "still loading";
        EXPECT_EQ(host::count("JniAdmobInterstitialLoad"), 0) << "no main menu built yet";
    }
    // Frames are stepped while waiting, because the scene change needs the director to run.
    ASSERT_TRUE(sorvane::test::deliverUntil([&] { return director.getRunningScene()->getChildByTag(1001); },
                                            [&] { director.stepFrame(1.0f / 60); }));
    EXPECT_NE(se::Engine::current().textures().getTextureForKey("images/main/main_bg.png"), nullptr);
    EXPECT_EQ(host::count("JniAdmobInterstitialLoad"), 1);
}

TEST_F(IntroSceneTest, SpinnerTurns260DegreesASecond) {
    installPlainView();
    se::Director& director = se::Director::getInstance();
    director.runWithScene(IntroScene::createScene());
    auto* intro = static_cast<IntroScene*>(director.getRunningScene()->getChildByTag(1000));
    for (int i = 0; i < 10; ++i)
        director.stepFrame(0.1f);
    // Ten steps of 0.1 s make one second, hence 260 degrees; the remainder keeps the check valid
    // if the angle is stored with whole turns added.
    EXPECT_NEAR(std::fmod(intro->getProgressSprite()->getRotation(), 360.0f), 260.0f, 0.01f);
}

TEST_F(IntroSceneTest, EngineStartFromTheHostStartsTheBootSequence) {
    installPlainView();
    se::Director& director = se::Director::getInstance();
    director.runWithScene(IntroScene::createScene());
    auto* intro = static_cast<IntroScene*>(director.getRunningScene()->getChildByTag(1000));
    // Must be set before the engine start, which asks the host at once.
    host::setInitAnswer(false); // the chain stops at its first step, before any server request
    host::callNative("NativeJniEngineStart", "()V");
    EXPECT_EQ(host::count("JniAndroidInit"), 1) << "the first step asks the host";
    EXPECT_EQ(host::count("JniShowAlertDialog"), 1) << "a refused start shows the failure alert";
    EXPECT_FALSE(intro->getProgressSprite()->isVisible());
    EXPECT_EQ(QKEnvironment::getInstance()->getAlertDelegate(), intro);
}

TEST_F(IntroSceneTest, EngineStartWithoutTheLoadingLayerDoesNothing) {
    installPlainView();
    host::callNative("NativeJniEngineStart", "()V"); // no running scene at all
    se::Scene* scene = se::Scene::create();
    IntroScene* elsewhere = IntroScene::create();
    elsewhere->setTag(1001); // a loading layer that is not under tag 1000 is not found
    scene->addChild(elsewhere);
    se::Director::getInstance().runWithScene(scene);
    // Clears what building the loading layer recorded, so that the empty list below speaks only of
    // the second engine start.
    host::reset();
    host::callNative("NativeJniEngineStart", "()V");
    EXPECT_FALSE(elsewhere->getProgressSprite()->isVisible());
    EXPECT_TRUE(host::calls().empty());
}

TEST_F(IntroSceneTest, AlertAnsweredAfterTheSceneWentReachesNothing) {
    installPlainView();
    {
        // This scene is never run, so the director holds no reference that would keep it alive
        // past the drain.
        se::Scene* scene = IntroScene::createScene();
        auto* intro = static_cast<IntroScene*>(scene->getChildByTag(1000));
        QKEnvironment::getInstance()->showAlertView("오류", "m", "재시도", "종료", 0, intro);
        EXPECT_EQ(QKEnvironment::getInstance()->getAlertDelegate(), intro);
    }
    se::AutoreleasePool::current().drain(); // the scene and its layer are destroyed here
    // The destroyed layer must have withdrawn itself as delegate; a pointer left behind would be
    // called by the two answers below.
    EXPECT_EQ(QKEnvironment::getInstance()->getAlertDelegate(), nullptr);
    // Both answers are sent, as either button may be pressed after the layer has gone; neither may
    // end the director.
    host::callNative("NativeJniAlertDialogDone", "(I)V", 0);
    host::callNative("NativeJniAlertDialogCancel", "(I)V", 0);
    EXPECT_FALSE(se::Director::getInstance().isEnded());
}

} // namespace
