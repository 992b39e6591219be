/*
 * Tests the steps that turn a string into placed glyphs: decoding UTF-8, deciding where a line may
 * break, and filling lines up to a width. Break rules and decoding are checked on their own with
 * tables of cases, and layoutText is then checked as a whole with real fonts. Widths are mostly
 * derived from the font, either in ems or by measuring a shorter text first, so the tests do not
 * depend on exact advances. A width of 0 means no wrapping, and the null argument means no
 * fallback font.
 */
#include "se/text/TextLayout.h"
#include "se/base/Engine.h"
#include "se/text/Font.h"
#include "se/text/Utf8.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <numeric>
#include <string>

namespace se {
namespace {

Font& systemFont(float size) {
    Font* font = Engine::current().fonts().systemFont(size);
    EXPECT_NE(font, nullptr);
    return *font;
}

// Adds up the glyphs of the separate lines, including spaces, so that a wrapped layout can be
// compared with an unwrapped one.
size_t glyphCount(const TextLayout& layout) {
    return std::accumulate(layout.lines.begin(), layout.lines.end(), size_t(0),
                           [](size_t n, const TextLine& l) { return n + l.glyphs.size(); });
}

constexpr auto kNone = BreakOpportunity::None;
constexpr auto kSpace = BreakOpportunity::AfterSpace;
constexpr auto kBetween = BreakOpportunity::BetweenCharacters;

struct BreakCase {
    // Two neighbouring characters in text order; the expected value says whether a line may end
    // between them. Order matters: a break is allowed after a space but not before it.
    char32_t prev, next;
    BreakOpportunity expected;
};

class BreakRuleTest : public ::testing::TestWithParam<BreakCase> {};

// "space", an ASCII letter or digit as it is, anything else by its code point ("uAC00").
std::string charName(char32_t c) {
    // Test names in GoogleTest may hold only letters, digits and underscores, so a space or a
    // period cannot appear as itself.
    if (c == U' ')
        return "space";
    // The range check has to come first, because isalnum is undefined for values that do not fit
    // an unsigned char.
    if (c < 0x80 && std::isalnum(static_cast<int>(c)))
        return std::string(1, static_cast<char>(c));
    // Large enough for the letter, eight hexadecimal digits and the terminator, ten bytes in all.
    // A period becomes u002E.
    char hex[12];
    std::snprintf(hex, sizeof hex, "u%04X", unsigned(c));
    return hex;
}

TEST_P(BreakRuleTest, BreaksAfterSpacesAndBetweenKoreanCharacters) {
    const BreakCase& c = GetParam();
    EXPECT_EQ(breakBetween(c.prev, c.next), c.expected)
        << std::hex << "U+" << uint32_t(c.prev) << " / U+" << uint32_t(c.next);
}

INSTANTIATE_TEST_SUITE_P(Pairs, BreakRuleTest,
                         ::testing::Values(BreakCase{U' ', U'a', kSpace}, BreakCase{U' ', U'가', kSpace},
                                           BreakCase{U'a', U' ', kNone}, BreakCase{U'a', U'b', kNone},
                                           BreakCase{U'가', U'나', kBetween},
                                           BreakCase{U'a', U'가', kBetween}, BreakCase{U'가', U'1', kBetween},
                                           BreakCase{U'가', U'.', kNone}, BreakCase{U'가', U',', kNone},
                                           BreakCase{U'(', U'가', kNone}, BreakCase{U' ', U' ', kNone},
                                           BreakCase{U'1', U',', kNone}, BreakCase{U'漢', U'字', kBetween}),
                         [](const auto& caseInfo) {
                             // The two names together identify the pair, and they have to be
                             // unique within the suite.
                             return charName(caseInfo.param.prev) + "_" + charName(caseInfo.param.next);
                         });

struct WrapCase {
    const char* name;
    const char* text;
    // Given in ems so that it follows the font size: 4.5 ems at size 27 is a width of 121.5.
    float widthInEms;
    int minLines;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, EveryLineFitsAndNoGlyphIsLost) {
    const WrapCase& c = GetParam();
    Font& font = systemFont(27);
    const float width = c.widthInEms * 27;
    const TextLayout unwrapped = layoutText(c.text, font, nullptr, 0);
    const TextLayout wrapped = layoutText(c.text, font, nullptr, width);
    // The samples contain no newline, so each extra line in the wrapped layout comes from
    // wrapping.
    ASSERT_EQ(unwrapped.lines.size(), 1u);
    EXPECT_GE(int(wrapped.lines.size()), c.minLines);
    // A space at a break stays as a glyph at the end of its line, so wrapping must not change the
    // total.
    EXPECT_EQ(glyphCount(wrapped), glyphCount(unwrapped));
    for (const TextLine& line : wrapped.lines) {
        EXPECT_LE(line.width, width + 0.01f);
        EXPECT_FALSE(line.glyphs.empty());
        // Lines are laid out from x 0; alignment inside a box is not part of this layout.
        EXPECT_EQ(line.glyphs.front().x, 0) << "each line starts at its own origin";
    }
    EXPECT_LE(wrapped.width, width + 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WrapTest,
    ::testing::Values(WrapCase{"KoreanWithoutSpaces", "가나다라마바사아자차카타파하", 4.5f, 3},
                      WrapCase{"KoreanWithSpaces", "코인이 부족합니다 무료 충전소에서 충전해 주세요", 6, 3},
                      WrapCase{"LongLatinWord", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", 4, 3},
                      WrapCase{"Mixed", "Sorvane 앱을 다운로드하고 coin 100개를 받으세요", 5, 3}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TextLayoutTest, WrapsAtTheLastSpaceAndKeepsWordsWhole) {
    Font& font = systemFont(20);
    const float fits = layoutText("aaa bbb", font, nullptr, 0).width;
    // The extra pixel keeps rounding from pushing the second word out, yet is too little for the
    // third word.
    const TextLayout layout = layoutText("aaa bbb ccc", font, nullptr, fits + 1);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].glyphs.size(), 8u) << "\"aaa bbb \": the space stays on the first line";
    EXPECT_NEAR(layout.lines[0].width, fits, 0.01f) << "but does not count towards its width";
    EXPECT_EQ(layout.lines[1].glyphs.size(), 3u);

    // Korean words stay whole when there are spaces to break at: "충전 충전소" at the width of
    // "충전 충전" keeps "충전소" together on the second line.
    const float twoWords = layoutText("충전 충전", font, nullptr, 0).width;
    const TextLayout korean = layoutText("충전 충전소", font, nullptr, twoWords + 1);
    ASSERT_EQ(korean.lines.size(), 2u);
    // The first line is two syllables and the space, the second the whole three-syllable word. A
    // break between syllables would have fitted more on the first line, but the space takes
    // precedence.
    EXPECT_EQ(korean.lines[0].glyphs.size(), 3u);
    EXPECT_EQ(korean.lines[1].glyphs.size(), 3u);

    // Without a space on the line, Korean breaks between syllables, not by overflowing.
    const TextLayout syllables = layoutText("가 나다라마바사", font, nullptr, 3.5f * 20);
    // The width is 70 pixels, enough for three syllables of this font but not four. The first line
    // ends at its space, and the six syllables after it then split evenly, three to a line.
    ASSERT_EQ(syllables.lines.size(), 3u);
    EXPECT_EQ(syllables.lines[0].glyphs.size(), 2u) << "\"가 \" first, at the space";
    EXPECT_EQ(syllables.lines[1].glyphs.size(), 3u);
    EXPECT_EQ(syllables.lines[2].glyphs.size(), 3u);
}

TEST(TextLayoutTest, PunctuationStaysWithTheWordBeforeIt) {
    Font& font = systemFont(20);
    const float twoSyllables = layoutText("가나", font, nullptr, 0).width;
    const TextLayout layout = layoutText("가나.다", font, nullptr, twoSyllables + 1);
    ASSERT_GE(layout.lines.size(), 2u);
    // No break is allowed before a period, so when it does not fit, the syllable before it moves
    // down as well. The first line keeps one syllable and the second holds a syllable and the
    // period.
    EXPECT_EQ(layout.lines[0].glyphs.size(), 1u) << "the period is not carried to a line of its own";
    EXPECT_EQ(layout.lines[1].glyphs.size(), 2u);
}

TEST(TextLayoutTest, NewlinesAndEmptyText) {
    Font& font = systemFont(20);
    EXPECT_TRUE(layoutText("", font, nullptr, 0).lines.empty());
    EXPECT_EQ(layoutText("", font, nullptr, 0).height(), 0);
    const TextLayout layout = layoutText("a\n\nb\r\n", font, nullptr, 0);
    // Three newlines make four lines: the first letter, an empty line, the second letter, and an
    // empty line after the last newline.
    ASSERT_EQ(layout.lines.size(), 4u);
    EXPECT_EQ(layout.lines[1].glyphs.size(), 0u);
    EXPECT_EQ(layout.lines[2].glyphs.size(), 1u) << "a CR before the LF is dropped";
    EXPECT_EQ(layout.lines[3].width, 0);
    // Empty lines count with the full line height, and the sum is not rounded here.
    EXPECT_FLOAT_EQ(layout.height(), 4 * font.lineHeight());
}

TEST(TextLayoutTest, MixedTextShapesWithRealGlyphs) {
    Font& font = systemFont(27);
    const TextLayout layout = layoutText("추천앱: Sorvane 1,234원", font, nullptr, 0);
    ASSERT_EQ(layout.lines.size(), 1u);
    // Four characters up to the colon, a space, seven letters, a space, five characters of the
    // number and one syllable: one glyph for each character.
    ASSERT_EQ(layout.lines[0].glyphs.size(), 19u);
    // Starts below zero so that the first glyph, placed at x 0, passes the strict comparison.
    float previous = -1;
    for (const PlacedGlyph& g : layout.lines[0].glyphs) {
        EXPECT_NE(g.glyph, 0u) << "no missing-glyph boxes";
        EXPECT_GT(g.x, previous) << "pen moves forward";
        previous = g.x;
    }
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u32string expected;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

// Rebuilds the text from the decoded characters and checks that their offsets never go backwards,
// so a position in the result can be traced to the input bytes.
TEST_P(Utf8Test, DecodesAndReplacesMalformedBytes) {
    const Utf8Case& c = GetParam();
    std::u32string decoded;
    size_t lastOffset = 0;
    for (const DecodedChar& ch : decodeUtf8(c.bytes)) {
        decoded += ch.code;
        EXPECT_GE(ch.offset, lastOffset);
        lastOffset = ch.offset;
    }
    EXPECT_EQ(decoded, c.expected);
}

// Each byte of a malformed sequence gives its own U+FFFD: two for a syllable cut after two bytes,
// two for an overlong form, three for an encoded surrogate. The valid four-byte sequence gives a
// single character. The stray byte is written as a separate literal because a hexadecimal escape
// would otherwise take in the following b as another digit.
INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Test,
                         ::testing::Values(Utf8Case{"Ascii", "ab", U"ab"}, Utf8Case{"Korean", "가a", U"가a"},
                                           Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
                                           Utf8Case{"Truncated", "\xEA\xB0", U"\uFFFD\uFFFD"},
                                           Utf8Case{"Overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
                                           Utf8Case{"StrayContinuation",
                                                    "a\x80"
                                                    "b",
                                                    U"a\uFFFDb"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace se
