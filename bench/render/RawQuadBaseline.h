#pragma once

#include "se/render/RenderQueue.h"

#include <vector>

namespace se::bench {

// What one frame asked of the queue, recorded once and replayed by the baseline.
struct RecordedBatch {
    Texture* texture;
    BlendMode blend;
    // The clip in force (the intersection of the pushed ones), in target pixels.
    bool clipped;
    Rect clip;
    std::vector<Quad> quads;
};

class RecordingQueue : public RenderQueue {
public:
    std::vector<RecordedBatch> batches;
    void addQuads(Texture* texture, const Quad* quads, size_t count, BlendMode blend) override;
    void pushClip(const Rect& world) override;
    void popClip() override;
    void setColorMask(bool, bool, bool, bool) override {}
    size_t quadCount() const;

private:
    std::vector<Rect> m_clips;
};

// A minimal GL ES 2 program that draws the same quads: textures uploaded once, one vertex
// upload per frame, the blending and scissors asked for.
class RawQuadBaseline {
public:
    enum class Mode {
        // The least a program can do for the picture: one draw call per texture, blend mode and
        // clip (quads grouped, drawing order ignored), with what the engine also does: quads that
        // replace what is under them (opaque texels or solid colour at full alpha) unblended, and
        // an opaque solid fill of the whole frame a clear that drops everything drawn before it.
        grouped,
        // What a naive program does: the quads in drawing order, one draw call per run of
        // consecutive quads of one texture, blend mode and clip, blending always on (the quads
        // asked to be drawn opaque too), every fill drawn.
        inOrder,
    };

    bool init(const std::vector<RecordedBatch>& batches, Mode mode);
    ~RawQuadBaseline();
    // One frame into the bound framebuffer of the given size; returns the draw calls made.
    unsigned drawFrame(int width, int height);

private:
    struct Group {
        unsigned texture;
        BlendMode blend;
        bool clipped;
        int scissor[4];
        unsigned firstQuad, quadCount;
    };
    unsigned m_program = 0, m_vbo = 0, m_ibo = 0;
    int m_projection = -1;
    Color4B m_clear{0, 0, 0, 255};
    std::vector<unsigned> m_textures;
    std::vector<Group> m_groups;
    std::vector<Quad> m_quads;
};

} // namespace se::bench
