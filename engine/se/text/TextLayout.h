#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace se {

class Font;

// A glyph placed on its line: x from the line's start, y above the baseline, in pixels.
struct PlacedGlyph {
    Font* font;
    uint32_t glyph;
    float x, y;
};

struct TextLine {
    std::vector<PlacedGlyph> glyphs;
    float width = 0; // pen advance without trailing spaces
};

struct TextLayout {
    std::vector<TextLine> lines; // empty for empty text
    float lineHeight = 0;
    float ascender = 0;
    float width = 0; // the widest line
    float height() const { return float(lines.size()) * lineHeight; }
};

// Breaks at every "\n" and, when wrapWidth > 0, where a line would grow past wrapWidth: at the last
// space, else between the last two Korean (or other CJK) characters, else (a word wider than the
// line) before the character that does not fit. Characters missing from `font` are taken from `fallback` when
// it has them.
TextLayout layoutText(std::string_view text, Font& font, Font* fallback, float wrapWidth);

// Where a line may break before `next` that follows `prev` (neither a "\n"). Breaks after spaces
// are preferred; breaks between Korean (and other CJK) characters serve runs without spaces.
enum class BreakOpportunity { None, AfterSpace, BetweenCharacters };
BreakOpportunity breakBetween(char32_t prev, char32_t next);
bool isBreakingSpace(char32_t c);

} // namespace se
