/*
 * Wraps an offscreen target in a begin/end session through which nodes are drawn. begin() obtains
 * the queue from the target, visit() and setColorMask() work on that queue, and end() drops it
 * again; outside a session these calls do nothing. Reading pixels and saving need only the target,
 * not an open session.
 */
#include "se/scene/RenderTexture.h"

#include "se/base/Engine.h"
#include "se/image/Texture.h"
#include "se/render/OffscreenTarget.h"
#include "se/render/RenderQueue.h"
#include "se/scene/Node.h"
#include "se/scene/SceneContext.h"

namespace se {

RenderTexture::RenderTexture() = default;

// Members are destroyed after this body, so m_target still exists for end() to close an open
// session.
RenderTexture::~RenderTexture() {
    if (m_drawing)
        end();
}

RenderTexture* RenderTexture::create(int width, int height) {
    return createAutoreleased<RenderTexture>(width, height);
}

bool RenderTexture::init(int width, int height) {
    m_target = createOffscreenTarget(width, height);
    if (!m_target)
        return false;
    m_width = width;
    m_height = height;
    return true;
}

Texture* RenderTexture::getTexture() const {
    return m_target ? m_target->getTexture() : nullptr;
}

void RenderTexture::begin() {
    if (m_drawing || !m_target)
        return;
    m_queue = m_target->begin();
    // If the target gives no queue, the flag stays false and the later drawing calls return early.
    m_drawing = m_queue != nullptr;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    if (!m_drawing)
        return;
    m_target->clear(r, g, b, a);
}

void RenderTexture::visit(Node* node) {
    if (!m_drawing || !node)
        return;
    const float scale = Engine::current().scene().getContentScaleFactor();
    // The content scale goes on the outside, applied after the ancestors' transforms. Opacity
    // starts at 255, so the parent's opacity is not passed in.
    AffineTransform parentToWorld{scale, 0, 0, scale, 0, 0};
    if (Node* parent = node->getParent())
        parentToWorld = parentToWorld * parent->getNodeToWorldTransform();
    node->visit(*m_queue, parentToWorld, 255);
}

void RenderTexture::setColorMask(bool r, bool g, bool b, bool a) {
    if (m_drawing)
        m_queue->setColorMask(r, g, b, a);
}

void RenderTexture::end() {
    if (!m_drawing)
        return;
    m_target->end();
    m_queue = nullptr;
    m_drawing = false;
    m_target->getTexture()->markDrawnOnGpu(); // a frame showing it must be drawn again
}

bool RenderTexture::readPixels(int x, int y, int width, int height, uint8_t* rgba) {
    // Subtracting from the stored size avoids the int overflow that x + width could cause.
    if (!m_target || x < 0 || y < 0 || width > m_width - x || height > m_height - y)
        return false;
    return m_target->readPixels(x, y, width, height, rgba);
}

bool RenderTexture::saveToFile(const std::string& path) {
    return m_target && m_target->saveToFile(path);
}

} // namespace se
