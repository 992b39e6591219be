#pragma once

#include "se/base/Types.h"
#include "se/render/RenderQueue.h"

namespace se {

// Texture coordinates of a quad: u grows to the right, v grows downwards from the
// image's first (top) row, as images are stored.
struct UvRect {
    float left = 0, top = 0, right = 1, bottom = 1;
};

// One quad covering `local` (node coordinates) mapped to the world by toWorld.
inline Quad makeQuad(const AffineTransform& toWorld, const Rect& local, const UvRect& uv, Color4B color) {
    Quad q;
    q.bl = {toWorld.apply({local.getMinX(), local.getMinY()}), color, uv.left, uv.bottom};
    q.br = {toWorld.apply({local.getMaxX(), local.getMinY()}), color, uv.right, uv.bottom};
    q.tl = {toWorld.apply({local.getMinX(), local.getMaxY()}), color, uv.left, uv.top};
    q.tr = {toWorld.apply({local.getMaxX(), local.getMaxY()}), color, uv.right, uv.top};
    return q;
}

} // namespace se
