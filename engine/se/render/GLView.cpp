/*
 * Derives the scales and the centred viewport from the frame size, design size and policy whenever
 * one is set, for the conversions between window, design and framebuffer coordinates to read.
 */
#include "se/render/GLView.h"

#include <algorithm>

namespace se {

namespace {
GLContextAttrs& contextAttrs() {
    static GLContextAttrs attrs;
    return attrs;
}
} // namespace

void GLView::setGLContextAttrs(const GLContextAttrs& attrs) {
    contextAttrs() = attrs;
}
GLContextAttrs GLView::getGLContextAttrs() {
    return contextAttrs();
}

void GLView::setFrameSize(float width, float height) {
    m_frameSize = {width, height};
    requestRedraw();
    // updateScale divides by the design size, so until there is one the design takes the frame's
    // size.
    if (m_designSize.width > 0 && m_designSize.height > 0)
        updateScale();
    else
        m_designSize = m_frameSize;
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0)
        return;
    m_designSize = {width, height};
    m_policy = policy;
    updateScale();
}

// A 960 x 640 design on a 1920 x 1080 frame has ratios 2 and 1.6875. ShowAll takes 1.6875 and
// leaves 150 pixels free on each side; NoBorder takes 2 and puts the viewport at y = -100.
void GLView::updateScale() {
    float sx = m_frameSize.width / m_designSize.width;
    float sy = m_frameSize.height / m_designSize.height;
    switch (m_policy) {
    case ResolutionPolicy::ExactFit:
        break;
    case ResolutionPolicy::NoBorder:
        sx = sy = std::max(sx, sy);
        break;
    case ResolutionPolicy::ShowAll:
        sx = sy = std::min(sx, sy);
        break;
    }
    m_scaleX = sx;
    m_scaleY = sy;
    const float w = m_designSize.width * sx, h = m_designSize.height * sy;
    m_viewport = Rect((m_frameSize.width - w) / 2, (m_frameSize.height - h) / 2, w, h);
}

Vec2 GLView::convertWindowToDesign(const Vec2& p) const {
    const float fbY = m_frameSize.height - p.y;
    return {(p.x - m_viewport.origin.x) / m_scaleX, (fbY - m_viewport.origin.y) / m_scaleY};
}

AffineTransform GLView::getDesignToFramebufferTransform() const {
    return {m_scaleX, 0, 0, m_scaleY, m_viewport.origin.x, m_viewport.origin.y};
}

} // namespace se
