/*
 * Checks what a label reports about itself: content size, line counts, defaults and the fields it
 * writes to a scene dump. Setters are followed directly by getters, so a change of text, font size
 * or box has to show in the measured size without a draw in between. Some results are compared
 * with layoutText called on the same text, or with a second label built with the final values.
 * Sizes are given as ranges or ratios where they depend on the installed font.
 */
#include "TextFixture.h"

#include "se/base/Engine.h"
#include "se/scene/SceneDump.h"
#include "se/text/Font.h"
#include "se/text/TextLayout.h"

#include <cmath>
#include <map>

namespace se::test {
namespace {

struct MetricsCase {
    const char* name;
    const char* text;
    // Counts spaces and punctuation too, since they also advance the pen.
    int characters;
    // Plausible advance per character, in ems.
    float minEm, maxEm;
};

class LabelMetricsTest : public LabelTest, public ::testing::WithParamInterface<MetricsCase> {};

// The bounds scale with size and length: the Korean sample at size 27 is 7 * 27 = 189 ems in
// pixels, so its width must lie between 141.75 and 207.9.
TEST_P(LabelMetricsTest, SizeFollowsTheTextAndTheFont) {
    const MetricsCase& c = GetParam();
    for (float size : {17.0f, 27.0f, 33.0f}) {
        Label* label = makeLabel(c.text, size);
        const Size s = label->getContentSize();
        EXPECT_EQ(label->getLineCount(), 1);
        EXPECT_GT(label->getLineHeight(), size) << "ascender to descender spans more than the em";
        EXPECT_LT(label->getLineHeight(), size * 2);
        // The content height is rounded up to a whole pixel, while the line height itself keeps
        // its fraction.
        EXPECT_EQ(s.height, std::ceil(label->getLineHeight()));
        EXPECT_GE(s.width, c.minEm * size * float(c.characters)) << "size " << size;
        EXPECT_LE(s.width, c.maxEm * size * float(c.characters)) << "size " << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LabelMetricsTest,
                         ::testing::Values(MetricsCase{"Korean", "추천앱다운로드", 7, 0.75f, 1.1f},
                                           MetricsCase{"Ascii", "Download", 8, 0.35f, 0.8f},
                                           MetricsCase{"Mixed", "1,234 원", 7, 0.35f, 1.0f}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(LabelTest, LargerFontGivesALargerLabel) {
    for (const char* text : {"닫기", "Close", "다운로드 Download", "추천앱:%s"}) {
        Label* small = makeLabel(text, 17);
        Label* large = makeLabel(text, 33);
        EXPECT_GT(large->getContentSize().width, small->getContentSize().width) << text;
        EXPECT_GT(large->getContentSize().height, small->getContentSize().height) << text;
        const float before = small->getContentSize().width;
        // The label has already been measured at 17, so this also checks that a new font size
        // discards the old layout. The result must equal that of a label created at 33.
        small->setSystemFontSize(33);
        EXPECT_EQ(small->getContentSize(), large->getContentSize()) << text;
        EXPECT_GT(small->getContentSize().width, before);
    }
}

TEST_F(LabelTest, LongMessageWrapsInItsBoxAndEveryLineFits) {
    Label* label = makeLabel(kLongMessage, 27, {456, 0}, TextHAlignment::Center, TextVAlignment::Center);
    EXPECT_GT(label->getLineCount(), 1);
    // getStringNumLines counts the lines written in the string and getLineCount those after
    // wrapping, so the two differ here.
    EXPECT_EQ(label->getStringNumLines(), 1) << "the string itself has no line break";
    EXPECT_EQ(label->getContentSize().width, 456);
    EXPECT_EQ(label->getContentSize().height,
              std::ceil(label->getLineHeight() * float(label->getLineCount())));

    Font* font = Engine::current().fonts().systemFont(27);
    ASSERT_NE(font, nullptr);
    // The label does not expose its line widths, so the same text is laid out again with the same
    // font and width to inspect them.
    const TextLayout layout = layoutText(kLongMessage, *font, nullptr, 456);
    ASSERT_EQ(int(layout.lines.size()), label->getLineCount());
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        EXPECT_LE(layout.lines[i].width, 456.01f) << "line " << i;
        if (i + 1 < layout.lines.size()) {
            // Each line but the last must be wider than 273.6 of the 456 available. A shorter one
            // would mean that a break was taken too early.
            EXPECT_GT(layout.lines[i].width, 456 * 0.6f)
                << "greedy filling leaves no short line before the last";
        }
    }

    const Rect ink = inkBounds(drawn(label));
    // Ink may reach slightly past the advance box of the first or last glyph, so two pixels are
    // allowed on either side.
    EXPECT_GE(ink.getMinX(), -2);
    EXPECT_LE(ink.getMaxX(), 458);
}

TEST_F(LabelTest, WithoutABoxNothingWraps) {
    Label* label = makeLabel(kLongMessage, 27);
    EXPECT_EQ(label->getLineCount(), 1);
    // Twice the box width of the wrapping test, which shows that the message is long enough to
    // have wrapped there.
    EXPECT_GT(label->getContentSize().width, 456 * 2);
    EXPECT_EQ(label->getContentSize().height, std::ceil(label->getLineHeight()));
}

TEST_F(LabelTest, NewlinesBreakLinesWithOrWithoutABox) {
    const std::string text = "최신버전이 나왔습니다.\n최신버전으로 업데이트 해주세요.\n";
    // The box of 600 is wide enough for both sentences, so the newlines alone decide the line
    // count in either round.
    for (float boxWidth : {0.0f, 600.0f}) {
        Label* label = makeLabel(text, 27, {boxWidth, 0});
        EXPECT_EQ(label->getLineCount(), 3) << "a trailing newline opens an empty last line";
        EXPECT_EQ(label->getStringNumLines(), 3);
        // Rounding happens once, on the total: a line height of 31.3 gives 93.9 and so 94, not
        // three times 32.
        EXPECT_EQ(label->getContentSize().height, std::ceil(3 * label->getLineHeight()));

        // Every glyph lies in the band of its line, counted from the bottom: the two written lines.
        std::map<int, int> bands;
        // Dividing a glyph's middle by the line height gives its line counted from the bottom. The
        // temporary queue lives until the loop ends because the loop binds to its member directly.
        for (const auto& d : drawn(label).drawn)
            ++bands[int(std::floor(quadBounds(d.quad).getMidY() / label->getLineHeight()))];
        // Band 2 is the first sentence with 10 syllables and a period, band 1 the second with 14
        // and a period. Band 0 is the empty last line, so it has no entry.
        EXPECT_EQ(bands, (std::map<int, int>{{2, 11}, {1, 15}}));
    }
    Label* oneLine = makeLabel("최신버전이 나왔습니다.", 27);
    Label* twoLines = makeLabel("최신버전이\n나왔습니다.", 27);
    EXPECT_LT(twoLines->getContentSize().width, oneLine->getContentSize().width);
}

TEST_F(LabelTest, EmptyTextHasNoLinesNoSizeAndDrawsNothing) {
    Label* label = makeLabel("", 28);
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_EQ(label->getLineCount(), 0);
    EXPECT_EQ(label->getStringNumLines(), 0);
    EXPECT_EQ(drawn(label).totalQuads(), 0u);

    Label* boxed = makeLabel("", 27, {456, 100});
    EXPECT_EQ(boxed->getContentSize(), Size(456, 100)) << "a box keeps its size";
    EXPECT_EQ(drawn(boxed).totalQuads(), 0u);

    Label* cleared = makeLabel("닫기", 30);
    // Drawing first makes the label build its glyphs, so clearing the text has to discard them as
    // well.
    EXPECT_GT(drawn(cleared).totalQuads(), 0u);
    cleared->setString("");
    EXPECT_EQ(cleared->getContentSize(), Size(0, 0));
    EXPECT_EQ(drawn(cleared).totalQuads(), 0u);
}

TEST_F(LabelTest, BoxHeightIsTheContentHeightWhenGiven) {
    Label* label = makeLabel("공지사항", 27, {200, 150});
    EXPECT_EQ(label->getContentSize(), Size(200, 150));
    label->setDimensions(0, 0);
    EXPECT_LT(label->getContentSize().width, 200);
    EXPECT_EQ(label->getContentSize().height, std::ceil(label->getLineHeight()));
    label->setDimensions(-5, NAN);
    // NaN is unequal even to itself, so this comparison would also fail if the NaN had been
    // stored.
    EXPECT_EQ(label->getDimensions(), Size(0, 0)) << "nonsense boxes mean no box";
}

TEST_F(LabelTest, DefaultsToACentredAnchorAndWhiteText) {
    // Created directly because makeLabel moves the anchor to the corner, which would hide the
    // default.
    Label* label = Label::createWithSystemFont("확인", "", 30);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(label->getTextColor(), (Color4B{255, 255, 255, 255}));
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::Left);
    EXPECT_EQ(label->getVerticalAlignment(), TextVAlignment::Top);
    Label* bare = Label::create();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getContentSize(), Size(0, 0));
    // A label made without a font or size can still measure text once it is given some.
    bare->setString("확인");
    EXPECT_GT(bare->getContentSize().width, 0);
}

TEST_F(LabelTest, NamedFontsAndBrokenTextStillGiveText) {
    Label* system = makeLabel("코인 충전", 30);
    Label* named = Label::createWithSystemFont("코인 충전", "NanumSquareRound", 30);
    ASSERT_NE(named, nullptr);
    EXPECT_GT(named->getContentSize().width, 0);
    // Equal sizes would suggest that the system font had been used in place of the named one.
    EXPECT_NE(named->getContentSize(), system->getContentSize()) << "another face, other metrics";

    ::testing::internal::CaptureStderr();
    // The load failure is reported on stderr. It is expected here, so the output is captured and
    // dropped.
    Label* missing = Label::createWithSystemFont("코인 충전", "fonts/missing.ttf", 30);
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getContentSize(), system->getContentSize()) << "drawn in the system font instead";

    Label* broken = makeLabel("\xff\xfe가\xe0", 30);
    EXPECT_EQ(broken->getLineCount(), 1);
    // Malformed bytes become visible replacement characters instead of vanishing, so the text is
    // wider than its one valid syllable.
    EXPECT_GT(broken->getContentSize().width, makeLabel("가", 30)->getContentSize().width);
    EXPECT_GT(drawn(broken).totalQuads(), 0u);
}

TEST_F(LabelTest, DescribeListsTheTextFields) {
    Label* label = makeLabel("추천앱:\"게임\"", 33, {456, 0}, TextHAlignment::Right, TextVAlignment::Center);
    label->setTextColor({0, 122, 255, 255});
    label->enableOutline({0, 0, 0, 255}, 1);
    DumpFields fields;
    label->describe(fields);
    // Copied into a map for lookup by key. A field that is absent reads as an empty string and
    // fails its comparison.
    std::map<std::string, std::string> byKey(fields.fields().begin(), fields.fields().end());
    EXPECT_EQ(label->getTypeName(), std::string("Label"));
    // String values are stored with their surrounding quotes, and quotes inside the text are
    // escaped with a backslash.
    EXPECT_EQ(byKey["text"], "\"추천앱:\\\"게임\\\"\"");
    EXPECT_EQ(byKey["fontSize"], "33");
    EXPECT_EQ(byKey["dimensionsWidth"], "456");
    EXPECT_EQ(byKey["dimensionsHeight"], "0");
    EXPECT_EQ(byKey["hAlign"], "\"right\"");
    EXPECT_EQ(byKey["vAlign"], "\"center\"");
    // Hexadecimal red, green and blue: 122 is 7 * 16 + 10, written 7a. The full alpha does not
    // appear.
    EXPECT_EQ(byKey["textColor"], "\"#007aff\"");
    EXPECT_EQ(byKey["outlineWidth"], "1");
    // makeLabel put the anchor at the corner, so this is 0 and not the default of a half.
    EXPECT_EQ(byKey["anchorX"], "0") << "node fields come first";
}

} // namespace
} // namespace se::test
