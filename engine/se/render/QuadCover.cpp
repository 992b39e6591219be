/*
 * Decides from a quad's corners, colours, blend and texture whether it hides what is beneath it,
 * and which pixels it can change; doubtful cases lean towards drawing more.
 */
#include "se/render/QuadCover.h"

#include "se/image/Texture.h"

#include <algorithm>
#include <cmath>

namespace se {

bool replacesWhatIsUnder(const Texture* texture, const Quad* quads, size_t count, BlendMode blend) {
    if (blend == BlendMode::Additive)
        return false;
    if (blend == BlendMode::Opaque)
        return true;
    // The bitwise and of the four alphas is 255 just when each one is: a single 254 clears a bit.
    for (size_t i = 0; i < count; ++i)
        if ((quads[i].bl.color.a & quads[i].br.color.a & quads[i].tl.color.a & quads[i].tr.color.a) != 255)
            return false;
    // Solid colour samples the renderer's white texel. Last, as it may look at the pixels.
    return !texture || texture->isOpaque();
}

bool coversTarget(const Quad& q, int width, int height) {
    return coversArea(q, {0, 0, width, height});
}

bool coversArea(const Quad& q, const PixelRect& area) {
    const bool rectangle = q.bl.pos.x == q.tl.pos.x && q.br.pos.x == q.tr.pos.x && q.bl.pos.y == q.br.pos.y &&
                           q.tl.pos.y == q.tr.pos.y;
    if (!rectangle)
        return false;
    // A mirrored quad has its left and right or top and bottom corners swapped, hence the min and
    // max.
    const float x0 = std::min(q.bl.pos.x, q.br.pos.x), x1 = std::max(q.bl.pos.x, q.br.pos.x);
    const float y0 = std::min(q.bl.pos.y, q.tl.pos.y), y1 = std::max(q.bl.pos.y, q.tl.pos.y);
    // NaN compares false: never covering.
    return x0 <= float(area.x0) && y0 <= float(area.y0) && x1 >= float(area.x1) && y1 >= float(area.y1);
}

PixelRect pixelsOf(const Quad& q, int width, int height) {
    float x0 = q.bl.pos.x, y0 = q.bl.pos.y, x1 = x0, y1 = y0;
    for (const Vertex* v : {&q.br, &q.tl, &q.tr}) {
        x0 = std::min(x0, v->pos.x);
        y0 = std::min(y0, v->pos.y);
        x1 = std::max(x1, v->pos.x);
        y1 = std::max(y1, v->pos.y);
    }
    const PixelRect target{0, 0, width, height};
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return target;
    // Clamped before the conversion, which a huge float would make undefined.
    auto edge = [](float v, int size) { return static_cast<int>(std::clamp(v, -2.f, float(size) + 2.f)); };
    // Edges at 10.2 and 20.7 become 9 and 22. Clamping two pixels outside the target keeps the
    // spare pixel from pulling a quad that lies wholly outside back in: far to the right, x0 ends
    // at width + 1, and the intersection is empty.
    const PixelRect box{edge(std::floor(x0), width) - 1, edge(std::floor(y0), height) - 1,
                        edge(std::ceil(x1), width) + 1, edge(std::ceil(y1), height) + 1};
    return intersect(box, target);
}

} // namespace se
