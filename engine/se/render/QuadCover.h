#pragma once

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

} // namespace se
