/*
 * Checks how a scroll view shares touches with a button inside it, how far its container moves,
 * and what it draws. The fixture builds a horizontal view with a wider container and one logged
 * button; tests drag from the button or from the empty area and read the container's x offset. A
 * drag along the scroll axis beyond a threshold takes the touch from the child, which then sees
 * CANCELED. Overshoot springs back as frames are stepped, so tests of the resting position have to
 * run frames after the release.
 */
#include "../input/StageFixture.h"
#include "RecordingQueue.h"
#include "WidgetTestSupport.h"

#include "se/scene/SceneDump.h"
#include "se/widgets/Button.h"
#include "se/widgets/ScrollView.h"

#include <gtest/gtest.h>

namespace se::test {
namespace {

using Events = std::vector<std::string>;

// A 720 x 230 horizontal strip at (0, 126) over a 1000 wide container, with one 140 x 150
// cell centred at (88, 97) in the container: on screen x 18..158, y 148..298.
class ScrollViewTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        view = ScrollView::create();
        view->setDirection(ScrollView::Direction::Horizontal);
        view->setContentSize({720, 230});
        view->setPosition(0, 126);
        view->setBounceEnabled(true);
        view->setInnerContainerSize({1000, 230});
        view->setScrollBarWidth(4);
        view->setScrollBarPositionFromCorner({2, 2});
        view->setScrollBarColor(Color3B::WHITE);
        view->setScrollBarOpacity(200);
        scene->addChild(view);
        cell = Button::create();
        cell->setContentSize({140, 150});
        // The container starts at x 0 and the view sits at y 126, so the cell's centre is on
        // screen at (88, 223), the point most tests press. Tag 7 is how they find the cell again.
        cell->setPosition(88, 97);
        view->addChild(cell, 0, 7);
        log.attach(cell);
    }
    // The offset runs from 0 at the left end to 720 - 1000 = -280 at the right end; a bouncing
    // drag can go past either.
    float innerX() const { return view->getInnerContainerPosition().x; }

    ScrollView* view = nullptr;
    Button* cell = nullptr;
    TouchLog log;
};

TEST_F(ScrollViewTest, ChildrenLiveInTheInnerContainer) {
    EXPECT_EQ(view->getChildByTag(7), cell);
    EXPECT_EQ(cell->getParent(), view->getInnerContainer());
    EXPECT_EQ(view->getInnerContainerSize(), Size(1000, 230));
    // 176 is narrower than the 720 wide view, yet the container is not stretched to fill it.
    view->setInnerContainerSize({176, 230});
    EXPECT_EQ(view->getInnerContainerSize(), Size(176, 230)) << "short content keeps its size";
    view->removeChildByTag(7);
    EXPECT_EQ(view->getChildByTag(7), nullptr);
}

TEST_F(ScrollViewTest, TapReachesTheChildButton) {
    tap(88, 223);
    EXPECT_EQ(log.events, (Events{"BEGAN", "ENDED"}));
    EXPECT_EQ(innerX(), 0);
}

TEST_F(ScrollViewTest, DragTakesTheTouchFromTheChildAndMovesTheContainer) {
    began(88, 223);
    moved(95, 223); // within the threshold: still the cell's
    EXPECT_EQ(innerX(), 0);
    // 28 from the press crosses the threshold. The offset is counted from the press point, 60 - 88
    // = -28, so the stretch before the threshold is not lost.
    moved(60, 223);
    EXPECT_EQ(innerX(), -28);
    EXPECT_TRUE(view->isDragging());
    moved(40, 223);
    ended(40, 223);
    // The one MOVED is the small move to 95. The move that starts the scroll cancels the cell, and
    // nothing after it reaches the cell.
    EXPECT_EQ(log.events, (Events{"BEGAN", "MOVED", "CANCELED"}));
    EXPECT_EQ(innerX(), -48);
    EXPECT_FALSE(view->isDragging());
    EXPECT_FALSE(cell->isHighlighted());
}

TEST_F(ScrollViewTest, MoveAcrossTheScrollAxisStaysWithTheChild) {
    began(88, 223);
    // 30 upwards is enough to scroll, but not along this view's axis. y 253 is still inside the
    // cell, so the release ends normally.
    moved(88, 253);
    ended(88, 253);
    EXPECT_EQ(log.events, (Events{"BEGAN", "MOVED", "ENDED"}));
    EXPECT_EQ(cell->getTouchMovePosition(), Vec2(88, 253));
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
}

struct DragCase {
    const char* name;
    bool bounce;
    float dx;
    float whileHeld, afterRelease;
};

class ScrollDragTest : public ScrollViewTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ScrollDragTest, DragOnEmptyAreaScrollsWithinTheRange) {
    const DragCase& c = GetParam();
    view->setBounceEnabled(c.bounce);
    // x 400 is well right of the cell's edge at 158, so the view alone handles the touch and the
    // log stays empty.
    began(400, 223);
    moved(400 + c.dx, 223);
    EXPECT_FLOAT_EQ(innerX(), c.whileHeld);
    ended(400 + c.dx, 223);
    frames(30); // half a second: longer than the spring back
    EXPECT_FLOAT_EQ(innerX(), c.afterRelease);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_TRUE(log.events.empty());
}

// With bouncing, the part beyond the range counts half: 100 past the left edge shows as 50, and
// -400 is 120 past -280, giving -280 - 60 = -340. Without it the offset stops at the edge. A drag
// of 10 stays below the threshold and moves nothing.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollDragTest,
                         ::testing::Values(DragCase{"InRange", true, -100, -100, -100},
                                           DragCase{"PastLeftEdgeClamped", false, 100, 0, 0},
                                           DragCase{"PastLeftEdgeBounces", true, 100, 50, 0},
                                           DragCase{"PastRightEdgeClamped", false, -400, -280, -280},
                                           DragCase{"PastRightEdgeBounces", true, -400, -340, -280},
                                           DragCase{"BelowThreshold", true, -10, 0, 0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ScrollViewTest, SpringBackIsAnimatedByFrames) {
    began(400, 223);
    moved(500, 223);
    ended(500, 223);
    // The release itself does not move the container; the spring back advances with the frames,
    // and after one it is under way but not done.
    EXPECT_FLOAT_EQ(innerX(), 50);
    EXPECT_TRUE(view->isAutoScrolling());
    frames(1);
    EXPECT_GT(innerX(), 0);
    EXPECT_LT(innerX(), 50);
}

TEST_F(ScrollViewTest, TouchDisabledViewDoesNotScrollButTheChildStillWorks) {
    view->setTouchEnabled(false);
    began(88, 223);
    // 48 along the axis would start a scroll in an enabled view. Here the cell keeps the touch,
    // and x 40 is still inside it, hence ENDED.
    moved(40, 223);
    ended(40, 223);
    EXPECT_EQ(innerX(), 0);
    EXPECT_EQ(log.events, (Events{"BEGAN", "MOVED", "ENDED"}));
    log.events.clear();
    began(400, 223);
    moved(300, 223);
    ended(300, 223);
    EXPECT_EQ(innerX(), 0);
}

TEST_F(ScrollViewTest, DisabledChildLeavesTheDragToTheView) {
    // A disabled cell does not claim the press, and the view can still scroll from that spot: 40 -
    // 88 = -48.
    cell->setEnabled(false);
    began(88, 223);
    moved(40, 223);
    ended(40, 223);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(innerX(), -48);
}

TEST_F(ScrollViewTest, ChildOutsideTheViewGetsNoTouch) {
    cell->setPosition(700, 97); // on screen x 630..770, the view ends at 720
    tap(710, 223);
    EXPECT_EQ(log.events, (Events{"BEGAN", "ENDED"}));
    log.events.clear();
    // x 730 is within the cell's bounds but 10 beyond the view's edge: the clipped part of a child
    // takes no touches.
    tap(730, 223);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ScrollViewTest, DrawsClippedWithASolidScrollBar) {
    RecordingQueue queue;
    director().stepFrame(0, &queue);
    ASSERT_EQ(queue.clips.size(), 1u);
    EXPECT_EQ(queue.clips[0], Rect(0, 126, 720, 230));
    // Back at zero, so each clip pushed during the frame was popped again.
    EXPECT_EQ(queue.clipDepth, 0);
    ASSERT_FALSE(queue.drawn.empty());
    // The bar is the last quad, so it lies over the content; having no texture, it is a solid
    // colour.
    const auto& bar = queue.drawn.back();
    EXPECT_EQ(bar.texture, nullptr);
    EXPECT_EQ(bar.quad.bl.color, (Color4B{255, 255, 255, 200}));
    const Rect bounds = quadBounds(bar.quad);
    EXPECT_FLOAT_EQ(bounds.getMinX(), 2);
    EXPECT_FLOAT_EQ(bounds.getMinY(), 128);
    EXPECT_FLOAT_EQ(bounds.size.height, 4);
    // The track is 720 less 2 at either end, 716, and the bar takes the visible share of the
    // content: 716 * 720 / 1000 = 515.52.
    EXPECT_FLOAT_EQ(bounds.size.width, 716.f * 720 / 1000);

    view->jumpToRight();
    queue.clear();
    director().stepFrame(0, &queue);
    EXPECT_FLOAT_EQ(quadBounds(queue.drawn.back().quad).getMaxX(), 718);
}

// Leaves direction and bouncing at their defaults, vertical and off. The offset runs from 300 -
// 500 = -200, the top, to 0. The first drag of 150 gives -50; the second would reach 100 and is
// held at 0.
TEST_F(StageFixture, VerticalContentStartsAtTheTopAndScrollsUp) {
    ScrollView* view = ScrollView::create();
    view->setContentSize({200, 300});
    view->setInnerContainerSize({200, 500});
    scene->addChild(view);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -200));
    began(100, 100);
    moved(100, 250);
    ended(100, 250);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -50));
    began(100, 100);
    moved(100, 250);
    ended(100, 250);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0)) << "without bouncing it stops at the bottom end";
}

TEST_F(ScrollViewTest, DescribesItself) {
    const std::string dump = dumpSceneJson(scene);
    EXPECT_NE(dump.find(R"("type":"ScrollView")"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("direction":"horizontal")"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("innerWidth":1000)"), std::string::npos) << dump;
}

} // namespace
} // namespace se::test
