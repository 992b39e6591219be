/*
 * Combines rectangles of whole pixels, and turns float clip rectangles into the pixels they keep.
 */
#include "se/render/PixelRect.h"

#include <algorithm>
#include <cmath>

namespace se {

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Rectangles apart give an inverted result, which empty() reports as empty: [0, 2) and [5, 8) give
// x0 = 5, x1 = 2.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool touches(const PixelRect& a, const PixelRect& b) {
    return !a.empty() && !b.empty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

Rect intersectClip(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.getMinX(), b.getMinX()), y0 = std::max(a.getMinY(), b.getMinY());
    const float x1 = std::min(a.getMaxX(), b.getMaxX()), y1 = std::min(a.getMaxY(), b.getMaxY());
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// Edges are rounded, not sizes, so clips meeting at 2.5 both use 3 and neither overlap nor leave a
// gap. The max turns a negative size into an empty rectangle.
PixelRect scissorFor(const Rect& r) {
    const int x0 = static_cast<int>(std::lround(r.getMinX())),
              y0 = static_cast<int>(std::lround(r.getMinY()));
    const int x1 = static_cast<int>(std::lround(r.getMaxX())),
              y1 = static_cast<int>(std::lround(r.getMaxY()));
    return {x0, y0, std::max(x0, x1), std::max(y0, y1)};
}

} // namespace se
