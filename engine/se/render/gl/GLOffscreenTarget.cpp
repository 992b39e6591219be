/*
 * Lets the engine draw into a texture: a framebuffer is made around the texture, and begin and end
 * redirect a GLRenderer to it and back through the renderer's target stack. The current renderer
 * is used, or one the target makes itself when there is none. Between begin and end quads may
 * still wait in that renderer's batch, so both ways of reading the pixels flush it first.
 */
#include "se/base/Log.h"
#include "se/base/RefPtr.h"
#include "se/image/Texture.h"
#include "se/render/OffscreenTarget.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLPixels.h"
#include "se/render/gl/GLRenderer.h"
#include "se/render/gl/GLTextureTarget.h"

namespace se {

namespace {

// A framebuffer with a texture as its colour attachment, drawn into by the current renderer.
class GLOffscreenTarget final : public OffscreenTarget {
public:
    ~GLOffscreenTarget() override {
        if (framebuffer)
            glDeleteFramebuffers(1, &framebuffer);
        // The colour texture belongs to texture, which frees it when it goes.
    }

    bool init(int w, int h) {
        // glGetString gives null when no context is current, so this ends before anything is
        // created.
        if (w <= 0 || h <= 0 || !glGetString(GL_VERSION))
            return false;
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        if (w > maxSize || h > maxSize) {
            SE_ERROR("render texture %d x %d exceeds the GL limit %d", w, h, maxSize);
            return false;
        }
        texture = makeRef<Texture>();
        Texture* made = texture.get();
        if (!made->initWithSize(w, h))
            return false;

        framebuffer = gl::makeTextureFramebuffer(made, gl::TextureFilter::Linear, "render texture");
        if (!framebuffer)
            return false;
        width = w;
        height = h;
        return true;
    }

    Texture* getTexture() const override { return texture.get(); }

    // Null when no renderer can be had; end then does nothing.
    RenderQueue* begin() override {
        renderer = rendererForDrawing();
        if (renderer)
            renderer->pushTarget(framebuffer, width, height);
        return renderer;
    }

    void clear(float r, float g, float b, float a) override {
        // Goes to GL at once, to whatever framebuffer is bound, and not through the batch: it
        // belongs after begin and before the first quad.
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void end() override {
        if (!renderer)
            return;
        // Flushes what is still batched into this framebuffer, then binds the target that was
        // current before begin.
        renderer->popTarget();
        renderer = nullptr;
    }

    bool readPixels(int x, int y, int w, int h, uint8_t* rgba) override {
        if (renderer)
            renderer->flush();
        return gl::readPixels(framebuffer, x, y, w, h, rgba);
    }

    bool saveToFile(const std::string& path) override {
        if (renderer)
            renderer->flush();
        return gl::savePixelsToPng(framebuffer, width, height, path);
    }

private:
    GLRenderer* rendererForDrawing() {
        if (GLRenderer* current = GLRenderer::getCurrent())
            return current;
        if (!ownRenderer) {
            ownRenderer = std::make_unique<GLRenderer>();
            // A successful init also registers the renderer with the engine, so later calls find
            // it through getCurrent.
            if (!ownRenderer->init()) {
                ownRenderer.reset();
                return nullptr;
            }
        }
        return ownRenderer.get();
    }

    GLuint framebuffer = 0;
    int width = 0, height = 0;
    // Used only when no renderer is current yet (before the loop has made one).
    std::unique_ptr<GLRenderer> ownRenderer;
    GLRenderer* renderer = nullptr; // while drawing
    RefPtr<Texture> texture;        // goes before the renderer does
};

} // namespace

std::unique_ptr<OffscreenTarget> createOffscreenTarget(int width, int height) {
    auto target = std::make_unique<GLOffscreenTarget>();
    if (!target->init(width, height))
        return nullptr;
    return target;
}

} // namespace se
