/*
 * Checks the toast that QKUtils::showToast puts on the running scene: its layout, its fades, its
 * removal and how several toasts live side by side. The fixture builds a fresh 720 x 1280 scene
 * for each test and moves time only through step(), so the timings do not depend on the machine's
 * speed. Toasts are found again through bars(), which picks the scene's children by their z-order.
 */
#include "app/ui/QKUtils.h"
#include "se/base/AutoreleasePool.h"
#include "se/director/Director.h"
#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class ToastTest : public ::testing::Test {
protected:
    // The window size is set before the scene is created, and the expected widths and heights
    // below all follow from it. The white layer at z-order 5 is a child that bars() has to pass
    // over.
    void SetUp() override {
        se::Director::reset();
        se::Director::getInstance().setWinSizeWithoutView({720, 1280});
        scene = se::Scene::create();
        se::Director::getInstance().runWithScene(scene);
        scene->addChild(se::LayerColor::create({255, 255, 255, 255}), 5);
        step(0.02f);
    }
    void TearDown() override {
        se::Director::reset();
        se::AutoreleasePool::current().drain();
    }
    // Repeated float subtraction can leave a tiny rest, and the 1e-6 limit keeps that from
    // becoming an extra frame.
    void step(float seconds) {
        // Frames of 1/100 s, the last one shorter.
        while (seconds > 1e-6f) {
            const float dt = seconds < 0.01f ? seconds : 0.01f;
            se::Director::getInstance().stepFrame(dt);
            seconds -= dt;
        }
    }
    // The toast bars on the scene, oldest first.
    std::vector<se::LayerColor*> bars() const {
        // The cast below is unchecked, so nothing but a toast bar may sit on this scene at
        // INT_MAX.
        std::vector<se::LayerColor*> found;
        for (se::Node* child : scene->getChildren())
            if (child->getLocalZOrder() == INT_MAX)
                found.push_back(static_cast<se::LayerColor*>(child));
        return found;
    }

    se::Scene* scene = nullptr;
};

TEST_F(ToastTest, BarLineAndLabelFadeInHoldFadeOutAndGoAfterTwoPointFourSeconds) {
    QKUtils::showToast("코인이 부족합니다.", ToastPosDown);
    ASSERT_EQ(bars().size(), 1u);
    se::LayerColor* bar = bars()[0];
    ASSERT_EQ(bar->getChildrenCount(), 2u);
    // Both casts rely on child order: the line is added first and the label second.
    auto* line = static_cast<se::LayerColor*>(bar->getChildren().at(0));
    auto* label = static_cast<se::Label*>(bar->getChildren().at(1));
    EXPECT_EQ(bar->getContentSize(), se::Size(720, 69));
    EXPECT_EQ(bar->getColor(), (se::Color3B{35, 35, 35}));
    EXPECT_EQ(line->getContentSize(), se::Size(720, 1));
    // The line starts at y 69, directly on top of the 69-high bar.
    EXPECT_EQ(line->getPosition(), se::Vec2(0, 69));
    EXPECT_EQ(line->getColor(), (se::Color3B{150, 150, 150}));
    EXPECT_EQ(label->getString(), "코인이 부족합니다.");
    EXPECT_EQ(label->getSystemFontSize(), 28);
    // Half of 720 x 69, the middle of the bar.
    EXPECT_EQ(label->getPosition(), se::Vec2(360, 34.5f));
    EXPECT_EQ(label->getTextColor(), (se::Color4B{255, 255, 255, 255}));
    // No frame has run since the call, so the toast must start out fully transparent.
    EXPECT_EQ(bar->getOpacity(), 0);
    EXPECT_EQ(label->getOpacity(), 0);

    step(0.05f);
    EXPECT_GT(bar->getOpacity(), 0);
    EXPECT_LT(bar->getOpacity(), 230);
    // At 0.11 s the fade in is over. The bar and line stop at 230 while the label goes on to 255,
    // so they need separate targets.
    step(0.06f);
    EXPECT_EQ(bar->getOpacity(), 230);
    EXPECT_EQ(line->getOpacity(), 230);
    EXPECT_EQ(label->getOpacity(), 255);
    step(1.98f); // 2.09 s: still held
    EXPECT_EQ(bar->getOpacity(), 230);
    EXPECT_EQ(label->getOpacity(), 255);
    step(0.16f); // 2.25 s: half way out
    EXPECT_GT(label->getOpacity(), 0);
    EXPECT_LT(label->getOpacity(), 255);
    EXPECT_EQ(bars().size(), 1u);
    // This check and the next bracket the removal at 2.4 s, leaving 0.02 s on either side for
    // rounding in the summed frames.
    step(0.13f); // 2.38 s
    EXPECT_EQ(bars().size(), 1u);
    step(0.04f); // 2.42 s
    EXPECT_TRUE(bars().empty());
}

TEST_F(ToastTest, HeightFollowsThePositionAndEachToastKeepsItsOwnClock) {
    // The offset is a fifth of the height: 1280 / 5 = 256 from the top or bottom edge. Position 7
    // names no known place and lands at the bottom like 2.
    const std::pair<int, float> heights[] = {{0, 1280 - 256}, {1, 640}, {2, 256}, {7, 256}};
    for (const auto& [pos, y] : heights) {
        QKUtils::showToast("위치", ToastPos(pos));
        // The newest bar is last, and the earlier ones are still there, since a new toast does not
        // replace them.
        EXPECT_EQ(bars().back()->getPosition(), se::Vec2(0, y)) << "pos " << pos;
    }
    step(1.0f);
    QKUtils::showToast("나중", ToastPosDown);
    // A long text keeps one line on the bar's height.
    QKUtils::showToast(std::string(200, 'W').c_str(), ToastPosDown);
    auto* longLabel = static_cast<se::Label*>(bars().back()->getChildren().at(1));
    EXPECT_EQ(longLabel->getLineCount(), 1);
    EXPECT_EQ(bars().back()->getContentSize().height, 69);
    ASSERT_EQ(bars().size(), 6u);
    // The first four are past 2.4 s and gone, while the later two still have almost a second left.
    step(1.45f); // 2.45 s after the first four, 1.45 s after the last two
    EXPECT_EQ(bars().size(), 2u);
    step(1.0f);
    EXPECT_TRUE(bars().empty());
}

} // namespace
