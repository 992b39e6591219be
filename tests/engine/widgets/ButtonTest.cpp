/*
 * Drives a button through simulated touches on a test stage and checks what it reports, what it
 * draws and how it comes and goes with the touch dispatcher. The fixture puts one image button on
 * the scene and attaches a log; tests send touches by position and compare the logged event names.
 * Drawing is checked by stepping a frame into a recording queue and comparing texture pointers
 * with the engine's cache. The quiet cases reuse the same fixture to show when a touch passes to
 * the node below.
 */
#include "../input/StageFixture.h"
#include "RecordingQueue.h"
#include "WidgetTestSupport.h"

#include "se/base/Engine.h"
#include "se/image/TextureCache.h"
#include "se/scene/SceneDump.h"
#include "se/widgets/Button.h"

#include <gtest/gtest.h>

namespace se::test {
namespace {

using Events = std::vector<std::string>;

// A 100 x 40 button centred at (300, 300): it covers x 250..350, y 280..320.
class ButtonTest : public StageFixture {
protected:
    // GoogleTest runs this once per suite, not per test. QuietButtonTest is a suite of its own and
    // inherits it, so in a shared process the same three files are simply written again.
    static void SetUpTestSuite() {
        normalPath = writePng("button_n.png", 100, 40, 200, 0, 0);
        pressedPath = writePng("button_s.png", 100, 40, 0, 200, 0);
        disabledPath = writePng("button_d.png", 100, 40, 0, 0, 200);
    }
    void SetUp() override {
        StageFixture::SetUp();
        button = Button::create(normalPath, pressedPath, disabledPath);
        ASSERT_NE(button, nullptr);
        button->setPosition(300, 300);
        scene->addChild(button);
        log.attach(button);
    }
    // Steps a frame of zero length, so no time passes for the button, and returns the texture of
    // the last quad drawn, which is the topmost. Null stands for an empty frame as well as for a
    // last quad without a texture.
    Texture* drawnTexture() {
        RecordingQueue queue;
        director().stepFrame(0, &queue);
        return queue.drawn.empty() ? nullptr : queue.drawn.back().texture;
    }
    static Texture* texture(const std::string& path) {
        return Engine::current().textures().getTextureForKey(path);
    }

    static inline std::string normalPath, pressedPath, disabledPath;
    Button* button = nullptr;
    // The attached listener keeps a pointer to this log, so the log has to stay in place for as
    // long as the button can report.
    TouchLog log;
};

TEST_F(ButtonTest, TakesItsSizeFromTheNormalImage) {
    EXPECT_EQ(button->getContentSize(), Size(100, 40));
    EXPECT_EQ(button->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(button->getNormalFile(), normalPath);
    Button* bare = Button::create();
    EXPECT_EQ(bare->getContentSize(), Size(0, 0));
    bare->setContentSize({720, 1200});
    EXPECT_EQ(bare->getContentSize(), Size(720, 1200));
    // The size set by hand gives way to the normal image's. The empty second path means no pressed
    // image.
    bare->loadTextures(normalPath, "", normalPath);
    EXPECT_EQ(bare->getContentSize(), Size(100, 40)) << "loaded images bring their size";
    EXPECT_EQ(bare->getPressedFile(), "");
}

TEST_F(ButtonTest, ReportsBeganMovedEndedWithPositions) {
    began(300, 300);
    EXPECT_TRUE(button->isHighlighted());
    // Both later points lie inside the button, so the release counts as ENDED. The three points
    // differ to show that each is kept apart from the others.
    moved(310, 305);
    ended(320, 310);
    EXPECT_EQ(log.events, (Events{"BEGAN", "MOVED", "ENDED"}));
    EXPECT_EQ(button->getTouchBeganPosition(), Vec2(300, 300));
    EXPECT_EQ(button->getTouchMovePosition(), Vec2(310, 305));
    EXPECT_EQ(button->getTouchEndPosition(), Vec2(320, 310));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ButtonTest, ReleaseOutsideEndsAsCanceled) {
    began(300, 300);
    // x 400 is 50 beyond the right edge at 350. The button still gets the move and reports it, but
    // loses its highlight, and the release there turns into CANCELED.
    moved(400, 300);
    EXPECT_FALSE(button->isHighlighted());
    ended(400, 300);
    EXPECT_EQ(log.events, (Events{"BEGAN", "MOVED", "CANCELED"}));
}

TEST_F(ButtonTest, DrawsTheImageOfItsState) {
    EXPECT_EQ(drawnTexture(), texture(normalPath));
    began(300, 300);
    EXPECT_EQ(drawnTexture(), texture(pressedPath));
    ended(300, 300);
    button->setEnabled(false);
    EXPECT_EQ(drawnTexture(), texture(disabledPath));
    button->setEnabled(true);
    button->loadTexturePressed("");
    began(300, 300);
    EXPECT_EQ(drawnTexture(), texture(normalPath)) << "no pressed image: the normal one stays";

    RecordingQueue queue;
    director().stepFrame(0, &queue);
    ASSERT_EQ(queue.drawn.size(), 1u);
    // The press is still held, so a highlighted button without a pressed image is drawn at its
    // full size: 300 - 50 = 250 and 300 - 20 = 280 give the corner.
    EXPECT_EQ(quadBounds(queue.drawn[0].quad), Rect(250, 280, 100, 40));
}

// The setup is a plain function pointer, so the lambdas in the table cannot capture anything. The
// name becomes part of the test name and must be unique and free of spaces.
struct QuietCase {
    const char* name;
    void (*setup)(Button*);
};

class QuietButtonTest : public ButtonTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietButtonTest, ReportsNothingAndLetsTheTouchThrough) {
    bool below = false;
    Node* under = Node::create();
    // Order -1 puts this node under the button, so its listener is asked after the button has
    // passed the touch on. The listener makes no position test, hence the node needs no size.
    scene->addChild(under, -1);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) { return below = true; };
    dispatcher().addEventListenerWithSceneGraphPriority(l, under);

    GetParam().setup(button);
    began(300, 300);
    moved(305, 300);
    ended(305, 300);
    // In the NoListener case the log is detached and stays empty anyway; there the touch arriving
    // below is the telling check.
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(below);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietButtonTest,
    ::testing::Values(QuietCase{"Disabled", [](Button* b) { b->setEnabled(false); }},
                      QuietCase{"TouchDisabled", [](Button* b) { b->setTouchEnabled(false); }},
                      QuietCase{"NoListener", [](Button* b) { b->addTouchEventListener(nullptr); }},
                      QuietCase{"Hidden", [](Button* b) { b->setVisible(false); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ButtonTest, TouchEnabledSwitchesItsListener) {
    EXPECT_EQ(dispatcher().getListenerCount(), 1u);
    button->setTouchEnabled(false);
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
    button->setTouchEnabled(true);
    EXPECT_EQ(dispatcher().getListenerCount(), 1u);
    tap(300, 300);
    EXPECT_EQ(log.events, (Events{"BEGAN", "ENDED"}));
}

TEST_F(ButtonTest, DisabledMidPressStopsReporting) {
    began(300, 300);
    // The press ends without ENDED or CANCELED, so a listener cannot count on a closing event for
    // every BEGAN.
    button->setEnabled(false);
    moved(301, 300);
    ended(301, 300);
    EXPECT_EQ(log.events, (Events{"BEGAN"}));
}

TEST_F(ButtonTest, ListenerMayRemoveTheButton) {
    // Setting a listener replaces the fixture's log; otherwise each event would be logged twice.
    // The button is removed from inside its own callback, and the test does not use the button
    // pointer after the tap.
    button->addTouchEventListener([this](Ref* sender, Widget::TouchEventType t) {
        log.events.emplace_back(eventName(t));
        if (t == Widget::TouchEventType::ENDED)
            static_cast<Node*>(sender)->removeFromParent();
    });
    tap(300, 300);
    EXPECT_EQ(log.events, (Events{"BEGAN", "ENDED"}));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
}

TEST_F(ButtonTest, DescribesItsState) {
    // The two flags are independent: switching touch off leaves "enabled" true in the dump.
    button->setTouchEnabled(false);
    const std::string dump = dumpSceneJson(scene);
    EXPECT_NE(dump.find(R"("type":"Button")"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("enabled":true)"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("touchEnabled":false)"), std::string::npos) << dump;
}

} // namespace
} // namespace se::test
