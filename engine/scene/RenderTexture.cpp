/*
 * Draws nodes into an offscreen texture through a GL framebuffer. init() makes both; begin() then
 * pushes the framebuffer as a renderer's target, and end() pops it. m_drawing marks that span,
 * outside which visit() and setColorMask() do nothing. Pixels can be read or saved inside the span
 * or after it.
 */
#include "scene/RenderTexture.h"

#include "base/Engine.h"
#include "base/Log.h"
#include "image/Texture.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLPixels.h"
#include "render/gl/GLRenderer.h"
#include "render/gl/GLTextures.h"
#include "scene/Node.h"
#include "scene/SceneContext.h"

namespace se {

struct RenderTexture::Impl {
    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
    // Used only when no renderer is current yet (before the loop has made one).
    std::unique_ptr<GLRenderer> ownRenderer;
    // The renderer begin() pushed to, kept until end() so that the same one is popped even if
    // another becomes current in between.
    GLRenderer* renderer = nullptr;

    GLRenderer* rendererForDrawing() {
        if (GLRenderer* current = GLRenderer::getCurrent())
            return current;
        if (!ownRenderer) {
            ownRenderer = std::make_unique<GLRenderer>();
            if (!ownRenderer->init()) {
                // Dropped after a failed init, so the next begin() tries again instead of getting
                // a half-made renderer.
                ownRenderer.reset();
                return nullptr;
            }
        }
        return ownRenderer.get();
    }
};

RenderTexture::RenderTexture() : m_impl(std::make_unique<Impl>()) {}

RenderTexture::~RenderTexture() {
    // Pops the target first, so the renderer is not left drawing to a framebuffer that is about to
    // be deleted.
    if (m_drawing)
        end();
    if (m_impl->framebuffer)
        glDeleteFramebuffers(1, &m_impl->framebuffer);
    // The colour texture belongs to m_texture, which frees it when it goes.
}

RenderTexture* RenderTexture::create(int width, int height) {
    return createAutoreleased<RenderTexture>(width, height);
}

bool RenderTexture::init(int width, int height) {
    // glGetString() gives null when no GL context is current, and nothing below could work without
    // one.
    if (width <= 0 || height <= 0 || !glGetString(GL_VERSION))
        return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) {
        SE_ERROR("render texture %d x %d exceeds the GL limit %d", width, height, maxSize);
        return false;
    }
    m_texture = makeRef<Texture>();
    Texture* texture = m_texture.get();
    if (!texture->initWithSize(width, height))
        return false;

    // The bindings are saved here and put back before the status check, so the caller's GL state
    // is restored on failure as well as on success.
    GLint previousFramebuffer = 0, previousTexture = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    Impl& m = *m_impl;
    glGenTextures(1, &m.colorTexture);
    glBindTexture(GL_TEXTURE_2D, m.colorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Hands the name over before the framebuffer is checked, so on a later failure m_texture still
    // frees it.
    gl::adoptTextureName(texture, m.colorTexture);

    glGenFramebuffers(1, &m.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m.colorTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // Storage allocated from a null pointer has undefined contents, so it is cleared to
        // transparent before anyone can show it.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        SE_ERROR("render texture framebuffer incomplete (0x%x)", status);
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void RenderTexture::begin() {
    if (m_drawing || !m_impl->framebuffer)
        return;
    m_impl->renderer = m_impl->rendererForDrawing();
    if (!m_impl->renderer)
        return;
    m_impl->renderer->pushTarget(m_impl->framebuffer, m_width, m_height);
    // Set only after a successful push, which keeps each pop in end() matched to one push. A
    // nested begin() returns early and pushes nothing.
    m_drawing = true;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    // begin() reports failure only through m_drawing; clearing regardless would wipe whatever
    // target is bound. If drawing had already begun, nothing is pushed but the clear still
    // happens.
    if (!m_drawing)
        return;
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void RenderTexture::visit(Node* node) {
    if (!m_drawing || !node)
        return;
    const float scale = Engine::current().scene().getContentScaleFactor();
    AffineTransform parentToWorld{scale, 0, 0, scale, 0, 0};
    // The node multiplies in its own transform, so only its ancestors' are supplied here, under
    // the scale to pixels. At scale 2 a world point (10, 20) lands on pixel (20, 40). The 255
    // leaves ancestors' opacity out.
    if (Node* parent = node->getParent())
        parentToWorld = parentToWorld * parent->getNodeToWorldTransform();
    node->visit(*m_impl->renderer, parentToWorld, 255);
}

void RenderTexture::setColorMask(bool r, bool g, bool b, bool a) {
    if (m_drawing)
        m_impl->renderer->setColorMask(r, g, b, a);
}

void RenderTexture::end() {
    if (!m_drawing)
        return;
    m_impl->renderer->popTarget();
    m_impl->renderer = nullptr;
    m_drawing = false;
    m_texture->markDrawnOnGpu(); // a frame showing it must be drawn again
}

bool RenderTexture::readPixels(int x, int y, int width, int height, uint8_t* rgba) {
    // Comparing with m_width - x avoids the overflow that x + width could hit. In a texture 100
    // wide, x = 90 leaves 10, so a width of 20 is refused.
    if (!m_impl->framebuffer || x < 0 || y < 0 || width > m_width - x || height > m_height - y)
        return false;
    // Quads still queued in the renderer must reach the framebuffer first, or the pixels read
    // would lack them.
    if (m_drawing)
        m_impl->renderer->flush();
    return gl::readPixels(m_impl->framebuffer, x, y, width, height, rgba);
}

bool RenderTexture::saveToFile(const std::string& path) {
    if (!m_impl->framebuffer)
        return false;
    if (m_drawing)
        m_impl->renderer->flush();
    return gl::savePixelsToPng(m_impl->framebuffer, m_width, m_height, path);
}

} // namespace se
