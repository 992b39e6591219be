/*
 * Draws the app's screens with the GL renderer, saves each as a PNG and compares single pixels
 * between the pictures. There are no reference images: the checks only ask that a popup, view or
 * layer changed a point that the plain list showed differently. shoot draws the scene as the last
 * step left it and moves no time on, so a step that lets the screen settle has to come before it.
 */
#include "StageFixture.h"

#include "image/Image.h"
#include "net/Stores.h"
#include "platform/egl/EGLView.h"
#include "render/gl/GLRenderer.h"
#include "scenes/StageScene3.h"

#include <filesystem>
#include <memory>

namespace apptest {
namespace {

// The screens drawn through headless EGL at 720 × 1280 and written as PNGs into
// <build>/screens/ (the README's pictures are picked from there).
class ScreensGLTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        se::EGLView* view = se::EGLView::create(720, 1280);
        if (!view)
            GTEST_SKIP() << "EGL cannot initialise on this machine";
        m_view = view;
        view->setDesignResolutionSize(720, 1280, se::ResolutionPolicy::ShowAll);
        se::Director::getInstance().setOpenGLView(view);
        // Made after the view, because GL calls need the context the view sets up.
        m_renderer = std::make_unique<se::GLRenderer>();
        ASSERT_TRUE(m_renderer->init());
        std::filesystem::create_directories(outDir());
        MemberInfo::Coin = 1300;
    }
    void TearDown() override {
        // GL objects can only be deleted while their context exists, so the renderer and the
        // scene's textures go first and the view last.
        m_renderer.reset();
        se::Director::reset();
        m_view.reset();
        StageFixture::TearDown();
    }

    static std::string outDir() { return std::string(SE_BINARY_DIR) + "/screens"; }

    // Draws the running scene and writes it; returns the picture read back from the file.
    se::RefPtr<se::Image> shoot(const std::string& name) {
        m_renderer->setTargetSize(720, 1280);
        m_renderer->beginFrame({0, 0, 0, 255});
        running()->visit(*m_renderer, m_view->getDesignToFramebufferTransform(), 255);
        m_renderer->endFrame();
        const std::string path = outDir() + "/" + name + ".png";
        EXPECT_TRUE(m_renderer->saveScreenshot(path));
        se::RefPtr<se::Image> image = se::makeRef<se::Image>();
        // EXPECT rather than ASSERT, since GoogleTest's fatal checks return without a value and
        // cannot be used here.
        EXPECT_TRUE(image->initWithImageFile(path));
        return image;
    }

    // Pixel at a design point (origin bottom left) of a picture written top row first.
    static se::Color4B at(const se::RefPtr<se::Image>& image, int x, int y) {
        // Design y counts up from the bottom, rows count down from the top: (360, 640) is row 639,
        // so byte (639 * 720 + 360) * 4 = 1841760. Nothing is checked, so x has to stay within 0
        // to 719 and y within 0 to 1279.
        const uint8_t* p = image->getData() + (size_t(1279 - y) * 720 + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    se::RefPtr<se::EGLView> m_view;
    std::unique_ptr<se::GLRenderer> m_renderer;
};

TEST_F(ScreensGLTest, ListPopupItemViewOfferLayerAndCategory3) {
    if (!m_renderer)
        return;
    MemberInfo::LockStatusType_2_8 = true;
    run(StageScene2::createScene());
    StageScene* s = stage(3001);
    const se::RefPtr<se::Image> overlay = shoot("category2-overlay");
    closeOverlay(s);
    step(0.5f);
    const se::RefPtr<se::Image> list = shoot("category2-list");
    // The overlay dims what lies under it.
    EXPECT_LT(int(at(overlay, 20, 20).r) + at(overlay, 20, 20).g,
              int(at(list, 20, 20).r) + at(list, 20, 20).g);

    // Item 2 is paid and opens the popup; item 5 below is free and opens its view at once.
    tapItem(s, 2);
    step(0.5f);
    const se::RefPtr<se::Image> popup = shoot("category2-purchase-popup");
    EXPECT_NE(at(popup, 360, 640), at(list, 360, 640));
    answerPopup(s, false);

    tapItem(s, 5);
    step(0.5f);
    const se::RefPtr<se::Image> item = shoot("category2-item-view");
    // The point (120, 960) lies in the grid cell of item 1, which starts at (38, 865).
    EXPECT_NE(at(item, 120, 960), at(list, 120, 960));
    backKey();

    tapOfferButton(s);
    step(0.5f);
    const se::RefPtr<se::Image> offer = shoot("category2-offer-layer");
    EXPECT_NE(at(offer, 360, 640), at(list, 360, 640));
    backKey();

    replace(StageScene1::createScene());
    closeOverlay(stage(2001));
    step(0.5f);
    shoot("category1-list");
    replace(StageScene4::createScene());
    closeOverlay(stage(5001));
    step(0.5f);
    shoot("category4-list");

    replace(StageScene3::createScene());
    step(0.5f);
    const se::RefPtr<se::Image> category3 = shoot("category3");
    EXPECT_NE(at(category3, 360, 720), at(list, 360, 720));
}

} // namespace
} // namespace apptest
