/*
 * Stands in for the real render queue and stores each call's arguments in public fields instead of
 * drawing. Tests pass it to drawing code, then read the fields or the counting methods.
 */
#pragma once

#include "se/render/RenderQueue.h"

#include <cstddef>
#include <map>
#include <vector>

namespace se::test {

// A RenderQueue that remembers what was drawn, for tests that need no GPU.
class RecordingQueue : public RenderQueue {
public:
    struct DrawnQuad {
        Texture* texture; // nullptr for solid colour
        Quad quad;
        BlendMode blend;
    };
    struct ColorMask {
        bool r, g, b, a;
    };

    void addQuads(Texture* texture, const Quad* quads, size_t count, BlendMode blend) override {
        for (size_t i = 0; i < count; ++i)
            drawn.push_back({texture, quads[i], blend});
        // A new texture's count starts at 0. Solid colour is counted under the nullptr key.
        quadsPerTexture[texture] += count;
    }
    void pushClip(const Rect& world) override {
        clips.push_back(world);
        ++clipDepth;
    }
    // The depth is back at 0 when pushes and pops balance, and negative when there were more pops.
    void popClip() override {
        ++clipPops;
        --clipDepth;
    }
    void setColorMask(bool r, bool g, bool b, bool a) override { masks.push_back({r, g, b, a}); }

    size_t quadCount(Texture* texture) const {
        // Uses find, so that asking about a texture never drawn adds no entry to the map.
        auto it = quadsPerTexture.find(texture);
        return it == quadsPerTexture.end() ? 0 : it->second;
    }
    size_t totalQuads() const { return drawn.size(); }
    // Assigning a fresh object also resets the counters, not just the lists.
    void clear() { *this = RecordingQueue(); }

    std::vector<DrawnQuad> drawn; // in drawing order
    std::map<Texture*, size_t> quadsPerTexture;
    std::vector<Rect> clips; // every pushClip, in order
    size_t clipPops = 0;
    int clipDepth = 0;
    std::vector<ColorMask> masks;
};

// Axis-aligned bounds of a drawn quad's corners.
inline Rect quadBounds(const Quad& q) {
    // Starts from one corner and widens by the other three, so flipped or rotated quads work too:
    // x values 5, 2, 5, 2 give x 2 and width 3.
    float minX = q.bl.pos.x, maxX = q.bl.pos.x, minY = q.bl.pos.y, maxY = q.bl.pos.y;
    for (const Vertex* v : {&q.br, &q.tl, &q.tr}) {
        minX = v->pos.x < minX ? v->pos.x : minX;
        maxX = v->pos.x > maxX ? v->pos.x : maxX;
        minY = v->pos.y < minY ? v->pos.y : minY;
        maxY = v->pos.y > maxY ? v->pos.y : maxY;
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace se::test
