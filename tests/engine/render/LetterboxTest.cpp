/*
 * Checks how a 720 × 1280 design is fitted to surfaces of several shapes: one uniform scale, the
 * smaller of the two axis ratios, with the result centred. The view's reported scale and viewport
 * are compared first, then a white scene is drawn over a black clear and pixels are probed on both
 * sides of the viewport's edges.
 */
#include "HeadlessView.h"

#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"

namespace se::test {
namespace {

constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kBlack{0, 0, 0, 255};

struct SurfaceCase {
    const char* name;
    int width, height;
    float scale;
    Rect viewport; // the design area on the surface, in pixels
};

class Letterbox : public HeadlessView, public ::testing::WithParamInterface<SurfaceCase> {
protected:
    void SetUp() override { startView(GetParam().width, GetParam().height); }
};

TEST_P(Letterbox, ShowAllScalesUniformlyAndCentresWithBlackBars) {
    const SurfaceCase& c = GetParam();
    EXPECT_FLOAT_EQ(m_view->getScaleX(), c.scale);
    EXPECT_FLOAT_EQ(m_view->getScaleY(), c.scale);
    EXPECT_EQ(m_view->getViewportRect(), c.viewport);
    // Scene coordinates stay in design units whatever the surface size.
    EXPECT_EQ(Director::getInstance().getWinSize(), Size(720, 1280));

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(kWhite, 720, 1280));
    Director::getInstance().runWithScene(scene);
    m_renderer->setTargetSize(c.width, c.height);
    // This clear is what the bars show, since the scene covers just the design area.
    m_renderer->beginFrame(kBlack);
    Director::getInstance().stepFrame(1.f / 60, m_renderer.get());
    m_renderer->endFrame();

    const int x0 = int(c.viewport.getMinX()), y0 = int(c.viewport.getMinY());
    // The maximum edge is exclusive, hence the - 1. For square400x400 the edges 87.5 and 312.5
    // give x0 = 87 and x1 = 311; the probes at 88, 310, 85 and 313 keep clear of the two
    // half-covered columns.
    const int x1 = int(c.viewport.getMaxX()) - 1, y1 = int(c.viewport.getMaxY()) - 1;
    // Inside the design area, one pixel in from each corner.
    for (auto [x, y] : {std::pair{x0 + 1, y0 + 1},
                        {x1 - 1, y0 + 1},
                        {x0 + 1, y1 - 1},
                        {x1 - 1, y1 - 1},
                        {c.width / 2, c.height / 2}})
        EXPECT_EQ(pixel(x, y), kWhite) << "design area at " << x << "," << y;
    // The bars, where there are any.
    if (x0 > 1) {
        EXPECT_EQ(pixel(0, c.height / 2), kBlack);
        EXPECT_EQ(pixel(x0 - 2, c.height / 2), kBlack);
        EXPECT_EQ(pixel(c.width - 1, c.height / 2), kBlack);
        EXPECT_EQ(pixel(x1 + 2, c.height / 2), kBlack);
    }
    if (y0 > 1) {
        // For tall720x1600, y0 = 160 and y1 = 1439, so rows 0, 158, 1441 and 1599 are probed.
        EXPECT_EQ(pixel(c.width / 2, 0), kBlack);
        EXPECT_EQ(pixel(c.width / 2, y0 - 2), kBlack);
        EXPECT_EQ(pixel(c.width / 2, c.height - 1), kBlack);
        EXPECT_EQ(pixel(c.width / 2, y1 + 2), kBlack);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, Letterbox,
    ::testing::Values(SurfaceCase{"phone1080x1920", 1080, 1920, 1.5f, Rect(0, 0, 1080, 1920)},
                      // 1200 / 720 = 1.667 but 1600 / 1280 = 1.25 wins: 900 wide, bars left and right
                      SurfaceCase{"tablet1200x1600", 1200, 1600, 1.25f, Rect(150, 0, 900, 1600)},
                      SurfaceCase{"tall720x1600", 720, 1600, 1.f, Rect(0, 160, 720, 1280)},
                      SurfaceCase{"square400x400", 400, 400, 0.3125f, Rect(87.5f, 0, 225, 400)}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace se::test
