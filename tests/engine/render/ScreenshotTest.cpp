/*
 * Draws frames on a headless view, saves them as PNG and loads the file back through Image, so
 * encoding, row order and the letterbox bars are checked together.
 */
#include "HeadlessView.h"

#include "scene/LayerColor.h"
#include "scene/Scene.h"

#include <cstdio>

namespace se::test {
namespace {

class Screenshot : public HeadlessView {
protected:
    void SetUp() override { startView(120, 200); }
};

TEST_F(Screenshot, WritesAPngOfTheFrameWithTheTopRowFirst) {
    // Letterboxed: 120 × 200 shows the design area at 0.15625, 112.5 × 200, bars left and right.
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create({0, 0, 255, 255}, 720, 1280));
    scene->addChild(LayerColor::create({255, 0, 0, 255}, 720, 640)); // the lower half
    drawFrame(scene);
    const std::string path = outputPath("screenshot.png");
    // A picture left by an earlier run must not stand in for the one saved now.
    std::remove(path.c_str());
    ASSERT_TRUE(m_renderer->saveScreenshot(path));

    RefPtr<Image> image = makeRef<Image>();
    ASSERT_TRUE(image->initWithImageFile(path));
    ASSERT_EQ(image->getWidth(), 120);
    ASSERT_EQ(image->getHeight(), 200);
    auto at = [&](int x, int y) {
        // Four bytes per pixel, rows packed without padding: (60, 10) starts at byte (10 × 120 +
        // 60) × 4 = 5040.
        const uint8_t* p = image->getData() + (size_t(y) * 120 + size_t(x)) * 4;
        return Color4B{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(60, 10), (Color4B{0, 0, 255, 255}));  // top of the picture: blue
    EXPECT_EQ(at(60, 190), (Color4B{255, 0, 0, 255})); // bottom: red
    // Each bar is (120 - 112.5) / 2 = 3.75 pixels wide, so columns 1 and 118 lie wholly inside.
    EXPECT_EQ(at(1, 100), (Color4B{0, 0, 0, 255}));    // left bar
    EXPECT_EQ(at(118, 100), (Color4B{0, 0, 0, 255}));  // right bar
}

TEST_F(Screenshot, AnUnwritablePathFails) {
    drawFrame(nullptr);
    EXPECT_FALSE(m_renderer->saveScreenshot("/nonexistent-dir/shot.png"));
}

} // namespace
} // namespace se::test
