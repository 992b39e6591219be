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

// The least a GL ES 2 program can do to draw the same quads: textures uploaded once, one
// vertex upload per frame, one draw call per texture, blend mode and clip (quads grouped,
// drawing order ignored), the same blending and scissors as asked for.
class RawQuadBaseline {
public:
    bool init(const std::vector<RecordedBatch>& batches);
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
    std::vector<unsigned> m_textures;
    std::vector<Group> m_groups;
    std::vector<Quad> m_quads;
};

} // namespace se::bench
