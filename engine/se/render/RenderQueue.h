#pragma once

#include "se/base/Types.h"

#include <cstddef>

namespace se {

class Texture;

struct Vertex {
    Vec2 pos; // pixels of the current target (the director maps design units onto them)
    Color4B color;
    float u = 0, v = 0;
};

// Corners in order: bottom-left, bottom-right, top-left, top-right.
struct Quad {
    Vertex bl, br, tl, tr;
};

// Textures hold straight (non-premultiplied) alpha.
enum class BlendMode { Alpha, Additive, Opaque };

// What nodes draw into. The GL renderer batches consecutive quads with the same
// texture and blend mode; a recording queue serves tests that need no GPU.
class RenderQueue {
public:
    virtual ~RenderQueue() = default;
    // texture == nullptr draws solid colour (vertex colour only).
    virtual void addQuads(Texture* texture, const Quad* quads, size_t count, BlendMode blend) = 0;
    // Clips later drawing to a world-space rectangle until the matching pop (nested clips intersect).
    virtual void pushClip(const Rect& world) = 0;
    virtual void popClip() = 0;
    virtual void setColorMask(bool r, bool g, bool b, bool a) = 0;
};

} // namespace se
