#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace se {

class Font;

// Pixels, y up; offsets are from the pen position.
struct ShapedGlyph {
    Font* font;
    uint32_t glyph;
    float advance;
    float xOffset, yOffset;
};

// The smallest piece a line may be broken around: the glyphs of one or more characters.
struct ShapedCluster {
    char32_t firstChar;
    size_t glyphBegin, glyphEnd;
    float advance;
};

struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    std::vector<ShapedCluster> clusters; // in text order
};

// Shapes one line of text (no "\n") with HarfBuzz, run by run: a run is a stretch of one script in one font.
// Characters the primary font lacks come from `fallback` when it has them.
ShapedText shapeText(std::string_view text, Font& primary, Font* fallback);

} // namespace se
