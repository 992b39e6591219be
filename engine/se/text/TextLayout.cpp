/*
 * Turns text into lines of positioned glyphs. layoutText() splits at newlines and passes each
 * paragraph to layoutParagraph(), which shapes it once as a whole, walks its clusters while
 * summing advances, and cuts where breakBetween() allowed it. appendLine() converts each finished
 * cluster range into glyph positions and widens the layout if needed. Placed glyphs keep plain
 * Font pointers, so the fonts must outlive the layout's use.
 */
#include "se/text/TextLayout.h"

#include "se/text/Font.h"
#include "se/text/TextShaper.h"

#include <algorithm>

namespace se {

namespace {
// Rounding in the advance sums must not push a line that fits onto the next one.
constexpr float kFitTolerance = 0.01f;

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || // Hangul jamo
           (c >= 0x2E80 && c <= 0x303E) || // CJK radicals and punctuation
           (c >= 0x3040 && c <= 0x30FF) || // kana
           (c >= 0x3130 && c <= 0x318F) || // Hangul compatibility jamo
           (c >= 0x3400 && c <= 0x4DBF) || // CJK extension A
           (c >= 0x4E00 && c <= 0x9FFF) || // CJK ideographs
           (c >= 0xA960 && c <= 0xA97F) || // Hangul jamo extended A
           (c >= 0xAC00 && c <= 0xD7FF) || // Hangul syllables, jamo extended B
           (c >= 0xF900 && c <= 0xFAFF) || // CJK compatibility ideographs
           (c >= 0xFF00 && c <= 0xFFEF);   // full-width forms
}

// Marks that stay with the text before them.
bool isClosing(char32_t c) {
    switch (c) {
    case '.':
    case ',':
    case '!':
    case '?':
    case ':':
    case ';':
    case ')':
    case ']':
    case '}':
    case '%':
    case '\'':
    case '"':
    case 0x2019:
    case 0x201D:
    case 0x2026:
    case 0x3001:
    case 0x3002:
    case 0x3009:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0xFF01:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
        return true;
    default:
        return false;
    }
}

// Marks that stay with the text after them.
bool isOpening(char32_t c) {
    switch (c) {
    case '(':
    case '[':
    case '{':
    case 0x2018:
    case 0x201C:
    case 0x3008:
    case 0x300A:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0xFF08:
        return true;
    default:
        return false;
    }
}

// The pen moves over every glyph, but the width is updated only after clusters that are not
// spaces. For "ab " with advances 10, 10 and 5 the pen ends at 25 and the width is 20; a space
// inside the line is counted once a later character follows it.
void appendLine(TextLayout& layout, const ShapedText& shaped, size_t begin, size_t end) {
    TextLine line;
    float pen = 0;
    for (size_t c = begin; c < end; ++c) {
        const ShapedCluster& cluster = shaped.clusters[c];
        for (size_t g = cluster.glyphBegin; g < cluster.glyphEnd; ++g) {
            const ShapedGlyph& glyph = shaped.glyphs[g];
            line.glyphs.push_back({glyph.font, glyph.glyph, pen + glyph.xOffset, glyph.yOffset});
            pen += glyph.advance;
        }
        if (!isBreakingSpace(cluster.firstChar))
            line.width = pen;
    }
    layout.width = std::max(layout.width, line.width);
    layout.lines.push_back(std::move(line));
}

// Greedy wrapping. Take "aa bb" with letters 10 wide, a space of 5 and wrapWidth 40: the last b
// would reach 45, so the line ends at lastSpace = 3, the first b is carried over with width 10,
// and the last b then fits at 20.
void layoutParagraph(TextLayout& layout, std::string_view paragraph, Font& font, Font* fallback,
                     float wrapWidth) {
    const ShapedText shaped = shapeText(paragraph, font, fallback);
    const std::vector<ShapedCluster>& clusters = shaped.clusters;
    size_t start = 0;
    // The last break opportunities after `start` of each kind; `start` while there is none.
    size_t lastSpace = 0, lastBetween = 0;
    float width = 0; // advance of clusters [start, i)
    // Ends the line before cluster `at` and re-adds the advances of the clusters from there up to
    // i, which move to the new line. Raising both break indices to at least the new start makes
    // older opportunities fail the "> start" tests.
    auto breakAt = [&](size_t at, size_t i) {
        appendLine(layout, shaped, start, at);
        start = at;
        lastSpace = std::max(lastSpace, start);
        lastBetween = std::max(lastBetween, start);
        width = 0;
        for (size_t k = start; k < i; ++k)
            width += clusters[k].advance;
    };
    for (size_t i = 0; i < clusters.size(); ++i) {
        const ShapedCluster& cluster = clusters[i];
        if (i > start) {
            const BreakOpportunity here = breakBetween(clusters[i - 1].firstChar, cluster.firstChar);
            if (here == BreakOpportunity::AfterSpace)
                lastSpace = i;
            else if (here == BreakOpportunity::BetweenCharacters)
                lastBetween = i;
        }
        // Spaces never trigger a wrap and may hang past the edge, since they do not count towards
        // the line's width. Requiring i > start leaves at least one cluster on each wrapped line,
        // even one wider than wrapWidth.
        const bool overflows = wrapWidth > 0 && i > start && !isBreakingSpace(cluster.firstChar) &&
                               width + cluster.advance > wrapWidth + kFitTolerance;
        if (overflows) {
            // A space wins even when a later break between characters would fill the line better.
            if (lastSpace > start)
                breakAt(lastSpace, i);
            else if (lastBetween > start)
                breakAt(lastBetween, i);
            // What is left may still not fit: a word wider than the line is cut before this character.
            if (i > start && width + cluster.advance > wrapWidth + kFitTolerance)
                breakAt(i, i);
        }
        width += cluster.advance;
    }
    // This also runs for an empty paragraph, so a blank line still adds an entry and takes up
    // height.
    appendLine(layout, shaped, start, clusters.size());
}
} // namespace

bool isBreakingSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000;
}

// The space tests come first, so a run of spaces can be broken only after its last one, and 0x3000
// counts as a space although isWide() covers it. '가' before '나' gives BetweenCharacters, while '가'
// before '.' or '(' before '가' gives None.
BreakOpportunity breakBetween(char32_t prev, char32_t next) {
    if (isBreakingSpace(next))
        return BreakOpportunity::None;
    if (isBreakingSpace(prev))
        return BreakOpportunity::AfterSpace;
    if ((isWide(prev) || isWide(next)) && !isClosing(next) && !isOpening(prev))
        return BreakOpportunity::BetweenCharacters;
    return BreakOpportunity::None;
}

TextLayout layoutText(std::string_view text, Font& font, Font* fallback, float wrapWidth) {
    TextLayout layout;
    layout.lineHeight = font.lineHeight();
    layout.ascender = font.ascender();
    // Empty text gets the font metrics but no lines, so its height is 0.
    if (text.empty())
        return layout;
    size_t begin = 0;
    while (true) {
        const size_t end = text.find('\n', begin);
        std::string_view paragraph =
            text.substr(begin, end == std::string_view::npos ? text.npos : end - begin);
        // Drops the carriage return of a "\r\n" ending so that it is not shaped as a character.
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.remove_suffix(1);
        layoutParagraph(layout, paragraph, font, fallback, wrapWidth);
        if (end == std::string_view::npos)
            break;
        // After a final newline, begin equals the text size, which substr accepts: "a\n" gives two
        // lines, the second empty.
        begin = end + 1;
    }
    return layout;
}

} // namespace se
