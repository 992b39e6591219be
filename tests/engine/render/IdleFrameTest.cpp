/*
 * Checks that the application loop draws a frame when the picture may have changed and otherwise
 * leaves the screen alone. StillApp builds a scene that does not move by itself, and StillScreen
 * starts an AppLoop on it and steps it one frame at a time, reading the FrameOutcome of each step.
 * Tests then change the scene, the texture, the input or the view's state between steps and
 * compare outcomes and pixels. The last test lets the loop run on its own to show that posted work
 * is handled while it waits.
 */
#include "CaseName.h"
#include "HeadlessView.h"

#include "se/actions/ActionTransform.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/input/EventDispatcher.h"
#include "se/platform/loop/AppLoop.h"
#include "se/platform/loop/PlatformView.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace se::test {
namespace {

constexpr Color4B kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

// A still screen: a blue background and a red sprite in the middle; a touch turns the
// background green.
class StillApp : public Application {
public:
    // Kept so that tests can change them between frames. They are empty until the loop has
    // launched the application, and the fixture lets go of them in TearDown.
    RefPtr<LayerColor> background;
    RefPtr<Sprite> sprite;
    RefPtr<Texture> texture;

    bool applicationDidFinishLaunching() override {
        Director& director = Director::getInstance();
        ViewOptions o;
        o.headless = true;
        o.width = 90;
        o.height = 160;
        director.setOpenGLView(createPlatformView("Sorvane", o));
        director.getOpenGLView()->setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
        director.setAnimationInterval(1.f / 60);
        Scene* scene = Scene::create();
        background = LayerColor::create(kBlue, 720, 1280);
        scene->addChild(background.get());
        texture = solidTexture(kRed);
        sprite = Sprite::createWithTexture(texture.get());
        sprite->setPosition({360, 640});
        // The 4-pixel texture becomes 200 design units wide, or 25 framebuffer pixels around (45,
        // 80). Points near the edges, such as (2, 2), show the background.
        sprite->setScale(50);
        scene->addChild(sprite.get());
        auto* touch = EventListenerTouchOneByOne::create();
        // Takes a touch at whatever position it has, so the test can send one anywhere.
        touch->onTouchBegan = [this](Touch*, Event*) {
            background->setColor({0, 255, 0});
            return true;
        };
        director.getEventDispatcher().addEventListenerWithSceneGraphPriority(touch, scene);
        director.runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override { Director::getInstance().stopAnimation(); }
    void applicationWillEnterForeground() override { Director::getInstance().startAnimation(); }
};

class StillScreen : public ::testing::Test {
protected:
    void SetUp() override {
        m_loop = std::make_unique<AppLoop>(m_app);
        if (!m_loop->start())
            GTEST_SKIP() << "EGL cannot initialise on this machine";
    }
    // The nodes and the texture go first, while the loop and its renderer still exist. GoogleTest
    // calls this after a skipped SetUp too, when the application may have filled in none of them.
    void TearDown() override {
        m_app.background.reset();
        m_app.sprite.reset();
        m_app.texture.reset();
        m_loop.reset();
        Director::reset();
        AutoreleasePool::current().drain();
    }

    // A fixed step instead of measured time, so that an action advances equally on each call
    // however slow the machine is.
    FrameOutcome frame() { return m_loop->drawFrame(1.f / 60); }

    // Framebuffer pixel, origin bottom-left.
    Color4B pixel(int x, int y) {
        uint8_t p[4] = {};
        EXPECT_TRUE(m_loop->getRenderer()->readPixels(x, y, 1, 1, p));
        return {p[0], p[1], p[2], p[3]};
    }

    // Declared before the loop that is built on it, so it is destroyed after the loop.
    StillApp m_app;
    std::unique_ptr<AppLoop> m_loop;
};

// What changes between two frames, and what the frame after it shows at (x, y).
struct Change {
    const char* name;
    std::function<void(StillScreen&, StillApp&, AppLoop&)> apply;
    int x, y;
    Color4B shows;
};

class EachChange : public StillScreen, public ::testing::WithParamInterface<Change> {};

const Change kChanges[] = {
    {"a moved sprite",
     [](StillScreen&, StillApp& a, AppLoop&) {
         a.sprite->setPosition({100, 100});
     },
     45, 80, kBlue},
    {"a hidden sprite", [](StillScreen&, StillApp& a, AppLoop&) { a.sprite->setVisible(false); }, 45, 80,
     kBlue},
    {"an added child",
     [](StillScreen&, StillApp& a, AppLoop&) {
         a.sprite->getParent()->addChild(LayerColor::create(kGreen, 720, 100));
     },
     45, 2, kGreen},
    {"new pixels in a drawn texture",
     [](StillScreen&, StillApp& a, AppLoop&) {
         std::vector<uint8_t> pixels;
         for (int i = 0; i < 4 * 4; ++i)
             pixels.insert(pixels.end(), {kGreen.r, kGreen.g, kGreen.b, kGreen.a});
         a.texture->getImage()->initWithRawData(pixels.data(), 4, 4);
         a.texture->markDirty();
     },
     45, 80, kGreen},
    {"a touch",
     [](StillScreen&, StillApp&, AppLoop&) {
         Director::getInstance().getEventDispatcher().dispatchTouch(TouchPhase::Began, {10, 10});
     },
     2, 2, kGreen},
    {"the foreground after the background",
     [](StillScreen&, StillApp&, AppLoop& loop) {
         loop.enterBackground();
         // A frame asked for in the background is neither drawn nor unchanged, so it adds to
         // neither of the counts checked at the end of the test.
         EXPECT_EQ(loop.drawFrame(1.f / 60), FrameOutcome::None);
         loop.enterForeground();
     },
     45, 80, kRed},
    {"a redraw asked by the view (exposed)",
     [](StillScreen&, StillApp&, AppLoop& loop) { loop.getView()->requestRedraw(); }, 45, 80, kRed},
};

// The sequence is drawn, unchanged, unchanged, the change, drawn, unchanged: two drawn and three
// unchanged. The last step matters as much as the fourth, since a change that kept marking the
// screen would draw for ever.
TEST_P(EachChange, DrawsTheNextFrameOnceThenHoldsStill) {
    ASSERT_EQ(frame(), FrameOutcome::Drawn); // the first frame
    ASSERT_EQ(frame(), FrameOutcome::Unchanged);
    ASSERT_EQ(frame(), FrameOutcome::Unchanged);
    GetParam().apply(*this, m_app, *m_loop);
    EXPECT_EQ(frame(), FrameOutcome::Drawn);
    EXPECT_TRUE(near(pixel(GetParam().x, GetParam().y), GetParam().shows));
    EXPECT_EQ(frame(), FrameOutcome::Unchanged);
    EXPECT_EQ(m_loop->getFramesDrawn(), 2u);
    EXPECT_EQ(m_loop->getFramesUnchanged(), 3u);
}

INSTANTIATE_TEST_SUITE_P(StillScreen, EachChange, ::testing::ValuesIn(kChanges),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.name); });

TEST_F(StillScreen, ARunningActionDrawsEveryFrameUntilItEnds) {
    ASSERT_EQ(frame(), FrameOutcome::Drawn);
    // Lasts three steps of 1/60 s and moves the sprite 10 design units in each, or 1.25 pixels, so
    // no two of those frames look the same. The fourth step finds nothing left to move.
    m_app.sprite->runAction(MoveBy::create(3.f / 60, {30, 0}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame(), FrameOutcome::Drawn) << "frame " << i;
    EXPECT_EQ(frame(), FrameOutcome::Unchanged);
}

// An opaque layer over the whole screen hides the action running under it: the screen holds still
// until the layer goes.
TEST_F(StillScreen, AnActionUnderAnOpaqueLayerOverEverythingLeavesTheScreenStill) {
    ASSERT_EQ(frame(), FrameOutcome::Drawn);
    RefPtr<LayerColor> cover(LayerColor::create(kGreen, 720, 1280));
    // Z 10 puts the layer above the sprite and background, which were added without a z.
    m_app.sprite->getParent()->addChild(cover.get(), 10);
    m_app.sprite->runAction(MoveBy::create(3.f / 60, {-300, 0}));
    // Drawn because the layer itself is new; the action has taken its first step by now.
    EXPECT_EQ(frame(), FrameOutcome::Drawn);
    EXPECT_TRUE(near(pixel(45, 80), kGreen));
    // The action's remaining steps fall within these three frames, so the sprite reaches its end
    // position unseen.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame(), FrameOutcome::Unchanged) << "frame " << i;
    cover->removeFromParent();
    EXPECT_EQ(frame(), FrameOutcome::Drawn);
    EXPECT_TRUE(near(pixel(45, 80), kBlue)); // the sprite has moved away from the centre
    EXPECT_TRUE(near(pixel(8, 80), kRed));   // to here: 60 design units from the left edge
}

TEST_F(StillScreen, AScreenshotAfterUnchangedFramesIsTheDrawnPicture) {
    const std::string drawnPath = outputPath("still_drawn.png"), laterPath = outputPath("still_later.png");
    // A file left by an earlier run would otherwise pass for this run's screenshot.
    std::remove(drawnPath.c_str());
    std::remove(laterPath.c_str());
    m_loop->requestScreenshot(drawnPath);
    ASSERT_EQ(frame(), FrameOutcome::Drawn);
    ASSERT_EQ(frame(), FrameOutcome::Unchanged);
    ASSERT_EQ(frame(), FrameOutcome::Unchanged);
    m_loop->requestScreenshot(laterPath);
    // The back buffer after a swap holds no defined picture: the frame is drawn again for it.
    EXPECT_EQ(frame(), FrameOutcome::Drawn);
    RefPtr<Image> drawn = makeRef<Image>(), later = makeRef<Image>();
    ASSERT_TRUE(drawn->initWithImageFile(drawnPath));
    ASSERT_TRUE(later->initWithImageFile(laterPath));
    ASSERT_EQ(later->getWidth(), 90);
    ASSERT_EQ(later->getHeight(), 160);
    // Equal sizes have to be certain before the comparison below, which reads as many bytes from
    // `drawn` as `later` holds.
    ASSERT_EQ(later->getDataSize(), drawn->getDataSize());
    EXPECT_TRUE(std::equal(later->getData(), later->getData() + later->getDataSize(), drawn->getData()));
    // Row 80, column 45, at 4 bytes a pixel: byte 28980. Half-way up, the row lies inside the
    // sprite whether the file starts at the top or the bottom.
    const uint8_t* centre = later->getData() + (80 * 90 + 45) * 4;
    EXPECT_TRUE(near({centre[0], centre[1], centre[2], centre[3]}, kRed));
    // The screenshot forces a single drawing; the loop goes back to holding still afterwards.
    EXPECT_EQ(frame(), FrameOutcome::Unchanged);
}

TEST_F(StillScreen, RunWaitsOnTheQueueAndRunsPostedWorkBetweenFrames) {
    // One frame in 1000 s: only work run while the loop waits between frames can end the run.
    Director::getInstance().setAnimationInterval(1000);
    bool endedBetweenFrames = false;
    std::thread poster;
    // Scheduled with interval 0, so it runs in the first frame. It starts a thread that posts to
    // the main queue, which makes the work arrive from outside the loop. The lambdas hold
    // references to this test's locals, so both must be finished before the test returns.
    m_app.sprite->schedule(
        [&](float) {
            // Keeps it to one thread: assigning to a std::thread that is still joinable ends the
            // program.
            if (poster.joinable())
                return;
            poster = std::thread([&] {
                Engine::current().mainQueue().post([&] {
                    // Still 1 if the work ran during the wait after the first frame; work held
                    // back until the next frame would come 1000 s later.
                    endedBetweenFrames = Director::getInstance().getTotalFrames() == 1;
                    Director::getInstance().end();
                });
            });
        },
        0, "post once");
    EXPECT_EQ(m_loop->run(), 1);
    // Needed even though the run is over: destroying a joinable std::thread calls std::terminate.
    poster.join();
    EXPECT_TRUE(endedBetweenFrames);
}

} // namespace
} // namespace se::test
