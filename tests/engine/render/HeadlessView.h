#pragma once

#include "base/AutoreleasePool.h"
#include "base/RefPtr.h"
#include "director/Director.h"
#include "image/Image.h"
#include "image/Texture.h"
#include "platform/egl/EGLView.h"
#include "render/gl/GLRenderer.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace se::test {

// A headless view of the given frame size installed in the director, with a renderer,
// for tests that draw and read pixels back.
class HeadlessView : public ::testing::Test {
protected:
    void startView(int width, int height, Size design = {720, 1280}) {
        EGLView* view = EGLView::create(width, height);
        if (!view)
            GTEST_SKIP() << "EGL cannot initialise on this machine";
        m_view = view;
        m_view->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::ShowAll);
        Director::getInstance().setOpenGLView(view);
        m_renderer = std::make_unique<GLRenderer>();
        ASSERT_TRUE(m_renderer->init());
    }

    void TearDown() override {
        m_renderer.reset();
        Director::reset();
        m_view.reset();
        AutoreleasePool::current().drain();
    }

    // One frame: clear to `clear`, draw `root` as the director would, finish the batch.
    void drawFrame(Node* root, Color4B clear = {0, 0, 0, 255}) {
        m_renderer->setTargetSize(int(m_view->getFrameSize().width), int(m_view->getFrameSize().height));
        m_renderer->beginFrame(clear);
        if (root)
            root->visit(*m_renderer, m_view->getDesignToFramebufferTransform(), 255);
        m_renderer->endFrame();
    }

    // Framebuffer pixel, origin bottom-left.
    Color4B pixel(int x, int y) {
        std::array<uint8_t, 4> p{};
        EXPECT_TRUE(m_renderer->readPixels(x, y, 1, 1, p.data()));
        return {p[0], p[1], p[2], p[3]};
    }

    // Pixel under a design-unit point.
    Color4B designPixel(float x, float y) {
        const Vec2 fb = m_view->getDesignToFramebufferTransform().apply({x, y});
        return pixel(int(fb.x), int(fb.y));
    }

    RefPtr<EGLView> m_view;
    std::unique_ptr<GLRenderer> m_renderer;
};

// A texture of one colour, size w × h.
inline RefPtr<Texture> solidTexture(Color4B c, int w = 4, int h = 4) {
    std::string pixels;
    for (int i = 0; i < w * h; ++i)
        pixels += {char(c.r), char(c.g), char(c.b), char(c.a)};
    RefPtr<Image> image = makeRef<Image>();
    image->initWithRawData(reinterpret_cast<const uint8_t*>(pixels.data()), w, h);
    RefPtr<Texture> texture = makeRef<Texture>();
    texture->initWithImage(image.get());
    return texture;
}

inline bool near(Color4B a, Color4B b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

inline std::string outputPath(const std::string& name) {
    return std::string(SE_BINARY_DIR) + "/tests/engine/render/" + name;
}

} // namespace se::test
