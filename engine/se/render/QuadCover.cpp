#include "se/render/QuadCover.h"

#include "se/image/Texture.h"

#include <algorithm>

namespace se {

bool replacesWhatIsUnder(const Texture* texture, const Quad* quads, size_t count, BlendMode blend) {
    if (blend == BlendMode::Additive)
        return false;
    if (blend == BlendMode::Opaque)
        return true;
    for (size_t i = 0; i < count; ++i)
        if ((quads[i].bl.color.a & quads[i].br.color.a & quads[i].tl.color.a & quads[i].tr.color.a) != 255)
            return false;
    // Solid colour samples the renderer's white texel. Last, as it may look at the pixels.
    return !texture || texture->isOpaque();
}

bool coversTarget(const Quad& q, int width, int height) {
    const bool rectangle = q.bl.pos.x == q.tl.pos.x && q.br.pos.x == q.tr.pos.x && q.bl.pos.y == q.br.pos.y &&
                           q.tl.pos.y == q.tr.pos.y;
    if (!rectangle)
        return false;
    const float x0 = std::min(q.bl.pos.x, q.br.pos.x), x1 = std::max(q.bl.pos.x, q.br.pos.x);
    const float y0 = std::min(q.bl.pos.y, q.tl.pos.y), y1 = std::max(q.bl.pos.y, q.tl.pos.y);
    // NaN compares false: never covering.
    return x0 <= 0 && y0 <= 0 && x1 >= float(width) && y1 >= float(height);
}

} // namespace se
