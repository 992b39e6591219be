#pragma once

#include "se/base/Types.h"
#include "se/render/PixelRect.h"
#include "se/render/RenderQueue.h"
#include "se/render/gl/DrawBatches.h"

#include <memory>
#include <string>
#include <vector>

namespace se {

class Engine;

struct RenderStats {
    unsigned drawCalls = 0;
    unsigned quads = 0;
    unsigned clearedFills = 0;   // solid fills of the whole target done as clears
    unsigned unblendedQuads = 0; // normally blended quads drawn without blending (opaque)
};

// RenderQueue on OpenGL ES 2.0. Vertex positions and clip rectangles are pixels of the
// current target (the root transform given to visit makes them so), origin bottom-left.
// One program draws everything: colour × texture, solid quads through a 1 × 1 white texture.
// Quads with the same texture and blend mode go out as one indexed draw call: consecutive ones,
// and later ones that overlap nothing drawn in between (see DrawBatches; the picture is the
// same). Opaque quads (opaque texels or solid colour at full alpha) go out without blending, and
// an opaque solid fill of the whole target as a clear.
// All the draw calls between two changes of clip, mask or target share one vertex upload.
// Needs a current GL context for its whole life; one context per process at a time.
class GLRenderer : public RenderQueue {
public:
    GLRenderer();
    ~GLRenderer() override;
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // Compiles the program and makes the buffers; false (with a log line) when GL refuses.
    bool init();

    // The last renderer initialised and still alive in the current engine: render textures draw
    // through it.
    static GLRenderer* getCurrent();

    // The frame target is the framebuffer bound at beginFrame, of the size given here.
    void setTargetSize(int width, int height);
    void beginFrame(const Color4B& clearColor);
    // A frame that changes only `area` and keeps the picture around it: the area is cleared
    // (unless `clear` is false: what is drawn covers it) and everything drawn until endFrame is
    // scissored to it (clips intersect it, none pops it).
    void beginFrame(const Color4B& clearColor, const PixelRect& area, bool clear = true);
    void endFrame();
    // Draws what is batched; called before any change of GL state from outside.
    void flush();
    const RenderStats& getStats() const { return m_stats; }
    // Off: only consecutive quads share a draw call (on by default).
    void setReordering(bool on) { m_batches.setReordering(on); }
    // Off: normally blended quads are blended even where they are opaque (on by default: drawn
    // without blending, the same picture).
    void setUnblendedOpaque(bool on) { m_unblendOpaque = on; }
    // Off: a solid opaque fill of the whole target is drawn as a quad (on by default: cleared,
    // and what was batched under it dropped; the same picture).
    void setClearingFills(bool on) { m_clearFills = on; }

    // Drawing into another framebuffer (render textures): flushes, binds it, and pushes a fresh
    // clip stack and colour mask; popTarget restores the previous target exactly.
    void pushTarget(unsigned framebuffer, int width, int height);
    void popTarget();
    unsigned getTargetFramebuffer() const { return m_target.framebuffer; }
    int getTargetWidth() const { return m_target.width; }
    int getTargetHeight() const { return m_target.height; }

    void addQuads(Texture* texture, const Quad* quads, size_t count, BlendMode blend) override;
    void pushClip(const Rect& world) override;
    void popClip() override;
    void setColorMask(bool r, bool g, bool b, bool a) override;

    // The current target's pixels, bottom-left origin, RGBA8; flushes first.
    bool readPixels(int x, int y, int width, int height, uint8_t* rgba);
    // The frame target as a PNG (rows flipped to top-first). Call before the swap.
    bool saveScreenshot(const std::string& path);

    // Quads held before they must go out; 16-bit indices address 65,536 vertices.
    static constexpr size_t kMaxQuadsPerBatch = 16384;

private:
    Engine& m_engine; // the one it registers with
    struct Target {
        unsigned framebuffer = 0;
        int width = 0, height = 0;
        std::vector<Rect> clips; // already intersected, in target pixels
        size_t clipFloor = 0;    // clips at the bottom that popClip leaves (a partial frame's area)
        bool mask[4] = {true, true, true, true};
    };

    void startFrame();
    unsigned textureName(Texture* texture);
    // The last of these quads that fills the whole target with one opaque colour, or -1.
    long lastFill(const Texture* texture, const Quad* quads, size_t count, BlendMode blend) const;
    void applyTarget();
    void applyScissor();
    void applyBlend(BlendMode blend);

    unsigned m_program = 0;
    int m_projectionLocation = -1;
    unsigned m_vertexBuffer = 0;
    unsigned m_indexBuffer = 0;
    unsigned m_whiteTexture = 0;
    bool m_ready = false;
    bool m_unblendOpaque = true;
    bool m_clearFills = true;

    // Quads wait here until a state change or the frame's end, then go out in one upload.
    gl::DrawBatches m_batches;

    Target m_target;
    std::vector<Target> m_savedTargets;
    RenderStats m_stats;
};

} // namespace se
