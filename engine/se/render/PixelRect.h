#pragma once

#include "se/base/Types.h"

namespace se {

// Whole pixels of a target, [x0, x1) × [y0, y1), origin bottom-left.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool operator==(const PixelRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// The smallest rectangle holding both (an empty one adds nothing).
PixelRect unite(const PixelRect& a, const PixelRect& b);
PixelRect intersect(const PixelRect& a, const PixelRect& b);
// Sharing a pixel or an edge.
bool touches(const PixelRect& a, const PixelRect& b);

// A clip inside another (both in target pixels): the part of `inner` in `outer`.
Rect intersectClip(const Rect& outer, const Rect& inner);
// The pixels a clip rectangle keeps: those whose centres lie inside it, as the renderer scissors.
PixelRect scissorFor(const Rect& clip);

} // namespace se
