#pragma once

#include "se/render/PixelRect.h"
#include "se/render/RenderQueue.h"

#include <cstddef>

namespace se {

class Texture;

// Drawing these quads leaves nothing of what was under them: no blending, or normal blending of
// opaque texels (or solid colour) at full vertex alpha, where the blend gives the source exactly.
bool replacesWhatIsUnder(const Texture* texture, const Quad* quads, size_t count, BlendMode blend);

// The quad is an axis-aligned rectangle holding the whole width x height target (pixels, origin
// bottom-left), so every pixel centre of the target lies inside it.
bool coversTarget(const Quad& quad, int width, int height);
// The same for a rectangle of the target: every pixel centre of `area` lies inside the quad.
bool coversArea(const Quad& quad, const PixelRect& area);

// The pixels of the width x height target that drawing the quad may change: its bounding box with
// a pixel to spare on each side (no rasteriser's snapping reaches past it), inside the target; all
// of it for a quad with a corner that is not a finite number.
PixelRect pixelsOf(const Quad& quad, int width, int height);

} // namespace se
