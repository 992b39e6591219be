/*
 * Converts a line of UTF-8 into glyphs and clusters. itemize() groups the decoded characters into
 * runs of one font and script, and shapeText() feeds each run to HarfBuzz through one reused
 * buffer. Results are appended run after run, with clusters pointing into the shared glyph list by
 * index and taking their first character from the byte offsets that HarfBuzz reports.
 */
#include "se/text/TextShaper.h"

#include "se/text/Font.h"
#include "se/text/Utf8.h"

#include <hb.h>

#include <algorithm>

namespace se {

namespace {
bool isNeutral(hb_script_t script) {
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// The range is half-open. The script may stay neutral until a character with a definite script
// joins.
struct Run {
    size_t begin, end; // character indices
    Font* font;
    hb_script_t script;
};

// Neutral characters (spaces, digits, punctuation) join the run around them, so that
// "가 나" or "abc 123" shape as one run.
std::vector<Run> itemize(const std::vector<DecodedChar>& chars, Font& primary, Font* fallback) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<Run> runs;
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t code = chars[i].code;
        const hb_script_t script = hb_unicode_script(unicode, code);
        Font* font = &primary;
        // A neutral character prefers the font of the run before it, even if the primary font has
        // it too, so a space after fallback text does not split the run. A character that neither
        // font has stays with the primary font.
        if (!runs.empty() && isNeutral(script) && runs.back().font->hasGlyph(code))
            font = runs.back().font;
        else if (fallback && !primary.hasGlyph(code) && fallback->hasGlyph(code))
            font = fallback;
        if (!runs.empty()) {
            Run& last = runs.back();
            const bool sameScript = isNeutral(script) || isNeutral(last.script) || script == last.script;
            if (last.font == font && sameScript) {
                // In "1가" the digit opens a neutral run; if both use the same font, the syllable
                // joins it and the whole run becomes Hangul.
                if (isNeutral(last.script))
                    last.script = script;
                last.end = i + 1;
                continue;
            }
        }
        runs.push_back({i, i + 1, font, script});
    }
    return runs;
}
} // namespace

ShapedText shapeText(std::string_view text, Font& primary, Font* fallback) {
    ShapedText out;
    const std::vector<DecodedChar> chars = decodeUtf8(text);
    if (chars.empty())
        return out;
    const std::vector<Run> runs = itemize(chars, primary, fallback);
    const hb_language_t korean = hb_language_from_string("ko", -1);

    hb_buffer_t* buffer = hb_buffer_create();
    for (const Run& run : runs) {
        const size_t byteBegin = chars[run.begin].offset;
        // Offsets are in bytes while runs count characters: in "a가b" the characters start at 0, 1
        // and 4, so the middle run covers bytes 1 to 4. The last run has no following character
        // and ends at the text size.
        const size_t byteEnd = run.end < chars.size() ? chars[run.end].offset : text.size();
        // Clearing also resets direction, script and language, so nothing carries over from the
        // previous run.
        hb_buffer_clear_contents(buffer);
        // The whole line goes in as context so that shaping at run edges sees the neighbours.
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(byteBegin),
                           int(byteEnd - byteBegin));
        // Left-to-right output keeps cluster offsets ascending, which gives the text order that
        // line breaking relies on.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        if (!isNeutral(run.script))
            hb_buffer_set_script(buffer, run.script);
        if (run.script == HB_SCRIPT_HANGUL)
            hb_buffer_set_language(buffer, korean);
        // Fills in only properties that are still unset, so it must come after the explicit ones.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(run.font->shaper(), buffer, nullptr, 0);

        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            const float advance = float(positions[g].x_advance) / 64;
            // Neighbouring glyphs with the same offset belong together and cannot be split by a
            // line break. The first glyph of a run opens a new cluster, so no cluster spans two
            // fonts.
            const bool newCluster = g == 0 || infos[g].cluster != infos[g - 1].cluster;
            if (newCluster) {
                // Clusters are byte offsets into the line; find the character that starts there.
                const auto at =
                    std::lower_bound(chars.begin(), chars.end(), size_t(infos[g].cluster),
                                     [](const DecodedChar& c, size_t offset) { return c.offset < offset; });
                const char32_t first = at != chars.end() ? at->code : U'\uFFFD';
                // Starts with an empty glyph range and no advance; the lines below extend both for
                // each glyph, including this first one.
                out.clusters.push_back({first, out.glyphs.size(), out.glyphs.size(), 0});
            }
            out.glyphs.push_back({run.font, infos[g].codepoint, advance, float(positions[g].x_offset) / 64,
                                  float(positions[g].y_offset) / 64});
            ShapedCluster& cluster = out.clusters.back();
            cluster.glyphEnd = out.glyphs.size();
            cluster.advance += advance;
        }
    }
    hb_buffer_destroy(buffer);
    return out;
}

} // namespace se
