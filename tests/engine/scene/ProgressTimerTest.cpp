/*
 * Checks how much of its sprite a bar-type ProgressTimer shows. Each test writes a small PNG,
 * wraps its sprite in a timer, steps one frame into a RecordingQueue and compares the recorded
 * quad's corners and texture coordinates with the expected part.
 */
#include "EngineFixture.h"
#include "RecordingQueue.h"

#include "se/scene/ProgressTimer.h"
#include "se/scene/Sprite.h"

#include <gtest/gtest.h>

namespace se::test {
namespace {

// The rate says which axes shrink with the percentage, and the midpoint where the shown part sits:
// left = midpoint × (full - shown). FromRight at 25 shows 50 of 200 starting at 1 × 150;
// FromCentre at 50 shows 100 starting at 0.5 × 100, so its right edge has u = 150 / 200 = 0.75.
struct BarCase {
    const char* name;
    Vec2 midpoint, rate;
    float percentage;
    Rect revealed; // of a 200 x 10 sprite, in the timer's coordinates
    // v runs from 1 at the bottom to 0 at the top, so a bar filled upwards to 40 percent ends at v
    // = 0.6.
    float uRight, vTop;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.getMinX(), expected.getMinX(), 1e-3);
    EXPECT_NEAR(actual.getMinY(), expected.getMinY(), 1e-3);
    EXPECT_NEAR(actual.getMaxX(), expected.getMaxX(), 1e-3);
    EXPECT_NEAR(actual.getMaxY(), expected.getMaxY(), 1e-3);
}

class ProgressBarTest : public EngineTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ProgressBarTest, RevealsThePartThePercentageNames) {
    const BarCase& c = GetParam();
    Scene* scene = runNewScene();
    ProgressTimer* bar = ProgressTimer::create(Sprite::create(writePng("bar.png", 200, 10)));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getContentSize(), Size(200, 10));
    bar->setType(ProgressTimer::Type::Bar);
    bar->setMidpoint(c.midpoint);
    bar->setBarChangeRate(c.rate);
    bar->setPercentage(c.percentage);
    // With anchor and position at zero the timer's coordinates are also the window's, so the quad
    // can be compared with the revealed rectangle directly.
    bar->setAnchorPoint({0, 0});
    bar->setPosition(0, 0);
    scene->addChild(bar, 10);

    expectNear(bar->getRevealedRect(), c.revealed);
    RecordingQueue queue;
    director().stepFrame(0.f, &queue);
    // Nothing revealed means no quad at all, so the test must return before it looks at drawn[0].
    if (c.revealed.size.width <= 0 || c.revealed.size.height <= 0) {
        EXPECT_EQ(queue.totalQuads(), 0u);
        return;
    }
    ASSERT_EQ(queue.totalQuads(), 1u);
    EXPECT_EQ(queue.quadCount(bar->getSprite()->getTexture()), 1u);
    const Quad& q = queue.drawn[0].quad;
    expectNear(quadBounds(q), c.revealed);
    EXPECT_FLOAT_EQ(q.br.u, c.uRight);
    EXPECT_FLOAT_EQ(q.tl.v, c.vTop);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBarTest,
    ::testing::Values(BarCase{"Empty", {0, 0}, {1, 0}, 0, {0, 0, 0, 10}, 0, 0},
                      BarCase{"LeftSixth", {0, 0}, {1, 0}, 16, {0, 0, 32, 10}, 0.16f, 0},
                      BarCase{"LeftHalf", {0, 0}, {1, 0}, 50, {0, 0, 100, 10}, 0.5f, 0},
                      BarCase{"Full", {0, 0}, {1, 0}, 100, {0, 0, 200, 10}, 1, 0},
                      BarCase{"Clamped", {0, 0}, {1, 0}, 250, {0, 0, 200, 10}, 1, 0},
                      BarCase{"FromRight", {1, 0}, {1, 0}, 25, {150, 0, 50, 10}, 1, 0},
                      BarCase{"FromCentre", {0.5f, 0.5f}, {1, 0}, 50, {50, 0, 100, 10}, 0.75f, 0},
                      BarCase{"Upwards", {0, 0}, {0, 1}, 40, {0, 0, 200, 4}, 1, 0.6f},
                      BarCase{"BothAxes", {0, 0}, {1, 1}, 50, {0, 0, 100, 5}, 0.5f, 0.5f}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

using ProgressTimerTest = EngineTest;

TEST_F(ProgressTimerTest, StretchedBarSpansTheWindowAsItFills) {
    Scene* scene = runNewScene();
    ProgressTimer* bar = ProgressTimer::create(Sprite::create(writePng("one.png", 1, 8)));
    bar->setType(ProgressTimer::Type::Bar);
    bar->setMidpoint({0, 0});
    bar->setBarChangeRate({1, 0});
    bar->setAnchorPoint({0, 0});
    bar->setPosition(0, 0);
    // The image is one pixel wide, so the scale makes the full bar 720 units: 16 percent is 115.2.
    bar->setScaleX(720);
    scene->addChild(bar, 10);
    EXPECT_EQ(bar->getPercentage(), 0.f);

    for (const float p : {16.f, 33.f, 50.f, 66.f, 83.f, 100.f}) {
        bar->setPercentage(p);
        // A new queue each round, so the count covers just this frame.
        RecordingQueue queue;
        director().stepFrame(0.f, &queue);
        ASSERT_EQ(queue.totalQuads(), 1u);
        const Rect r = quadBounds(queue.drawn[0].quad);
        EXPECT_NEAR(r.size.width, 720 * p / 100, 1e-3) << p;
        EXPECT_EQ(r.size.height, 8);
        EXPECT_EQ(bar->getPercentage(), p);
    }
}

TEST_F(ProgressTimerTest, TimerOverAMissingSpriteDrawsNothing) {
    ::testing::internal::CaptureStderr();
    ProgressTimer* bar = ProgressTimer::create(Sprite::create("images/missing_bar.png"));
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(bar, nullptr);
    bar->setType(ProgressTimer::Type::Bar);
    // At 100 percent the empty result has to come from the missing image and not from a bar with
    // nothing to reveal.
    bar->setPercentage(100);
    runNewScene()->addChild(bar);
    RecordingQueue queue;
    director().stepFrame(0.f, &queue);
    EXPECT_EQ(queue.totalQuads(), 0u);
}

} // namespace
} // namespace se::test
