/*
 * Draws labels into a recording queue and checks the quads that come out: position, colour, order
 * and texture coordinates. Most tests make a label with its corner at the origin, take the bounds
 * of its quads and compare them with a second label or with a later draw of the same one. The y
 * axis points up in quad coordinates, while atlas rows count down from the top, which matters when
 * reading the vertical checks. The alignment and colour tests are driven by tables of cases.
 */
#include "TextFixture.h"

#include "se/base/Engine.h"
#include "se/image/Image.h"
#include "se/image/Texture.h"
#include "se/text/GlyphAtlas.h"

#include <cmath>

namespace se::test {
namespace {

// The horizontal offset of the ink for each alignment inside a 456-wide box.
struct HAlignCase {
    const char* name;
    TextHAlignment align;
    float expectedStart; // in units of the free space (box width - text width)
};

class LabelHAlignTest : public LabelTest, public ::testing::WithParamInterface<HAlignCase> {};

// The unboxed label gives the ink position at zero offset. Comparing ink with ink cancels the side
// bearing of the first glyph, which would otherwise shift the result.
TEST_P(LabelHAlignTest, AlignmentMovesTheGlyphsAcrossTheBox) {
    const HAlignCase& c = GetParam();
    Label* natural = makeLabel("확인", 30);
    const float textWidth = natural->getContentSize().width;
    const Rect base = inkBounds(drawn(natural));

    Label* label = makeLabel("확인", 30, {456, 0}, c.align);
    const Rect ink = inkBounds(drawn(label));
    // With a text width of 56 the free space is 400, so the ink moves by 0, 200 or 400 for left,
    // centre and right. The tolerance leaves room for glyphs being snapped to whole pixels.
    EXPECT_NEAR(ink.getMinX() - base.getMinX(), c.expectedStart * (456 - textWidth), 1.5f);
    EXPECT_NEAR(ink.size.width, base.size.width, 0.01f);
    EXPECT_EQ(ink.getMinY(), base.getMinY()) << "a one-line box is as high as the line";
}

INSTANTIATE_TEST_SUITE_P(Alignments, LabelHAlignTest,
                         ::testing::Values(HAlignCase{"Left", TextHAlignment::Left, 0},
                                           HAlignCase{"Center", TextHAlignment::Center, 0.5f},
                                           HAlignCase{"Right", TextHAlignment::Right, 1}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct VAlignCase {
    const char* name;
    TextVAlignment align;
    float expectedDrop; // in units of the free space (box height - text height), from the top
};

class LabelVAlignTest : public LabelTest, public ::testing::WithParamInterface<VAlignCase> {};

TEST_P(LabelVAlignTest, AlignmentMovesTheGlyphsDownTheBox) {
    const VAlignCase& c = GetParam();
    Label* natural = makeLabel("공지\n사항", 27);
    const Size block = natural->getContentSize();
    const Rect base = inkBounds(drawn(natural));

    // The box is exactly as wide as the text block, so the lines keep their breaks and the extra
    // height alone can move the glyphs.
    Label* label = makeLabel("공지\n사항", 27, {block.width, 200}, TextHAlignment::Left, c.align);
    const Rect ink = inkBounds(drawn(label));
    // Un-aligned the block's top is its content height; in the box it starts at 200.
    const float expectedShift = (200 - block.height) - c.expectedDrop * (200 - block.height);
    // For a block 80 high, 120 is free: top alignment raises the ink by 120, centre by 60, and
    // bottom leaves it where the unboxed label had it.
    EXPECT_NEAR(ink.getMinY() - base.getMinY(), expectedShift, 1.5f);
    EXPECT_NEAR(ink.size.height, base.size.height, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LabelVAlignTest,
                         ::testing::Values(VAlignCase{"Top", TextVAlignment::Top, 0},
                                           VAlignCase{"Center", TextVAlignment::Center, 0.5f},
                                           VAlignCase{"Bottom", TextVAlignment::Bottom, 1}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(LabelTest, EachWrappedLineIsAlignedOnItsOwn) {
    // At this width the first four syllables fill one line and the fifth wraps, giving lines of
    // clearly different lengths.
    Label* label = makeLabel("가나다라 마", 30, {140, 0}, TextHAlignment::Right);
    ASSERT_EQ(label->getLineCount(), 2);
    const RecordingQueue queue = drawn(label);
    ASSERT_EQ(queue.totalQuads(), 5u) << "spaces draw nothing";
    const Rect last = quadBounds(queue.drawn.back().quad);
    // Quads are recorded in text order, so index 3 is the last syllable of the first line and the
    // final quad is the whole second line.
    const Rect fourth = quadBounds(queue.drawn[3].quad);
    // The advances end at the same edge, but the ink of two different syllables stops at slightly
    // different distances from it, hence the tolerance of 3.
    EXPECT_NEAR(last.getMaxX(), fourth.getMaxX(), 3) << "both lines end at the right edge";
    EXPECT_LT(last.getMaxY(), fourth.getMinY() + 1) << "the short line is below";
}

// The two labels differ in text colour and outline but not in text or size, so their fill quads
// can be compared one by one.
TEST_F(LabelTest, OutlineAddsOneQuadPerGlyphBeneathTheFill) {
    Label* plain = makeLabel("추천앱:Go", 33);
    const RecordingQueue fills = drawn(plain);
    Label* outlined = makeLabel("추천앱:Go", 33);
    outlined->setTextColor({0, 0, 0, 255});
    outlined->enableOutline({10, 20, 30, 255}, 1);
    EXPECT_EQ(outlined->getContentSize(), plain->getContentSize())
        << "the outline does not change the layout";
    const RecordingQueue queue = drawn(outlined);
    const size_t glyphs = fills.totalQuads();
    // Three syllables, a colon and two letters; the sample has no space, which would draw nothing.
    ASSERT_EQ(glyphs, 6u);
    ASSERT_EQ(queue.totalQuads(), glyphs * 2);
    for (size_t i = 0; i < glyphs; ++i) {
        // All strokes are recorded before the first fill: with six glyphs, quads 0 to 5 are
        // strokes and 6 to 11 their fills. Interleaving them would let one glyph's stroke cover
        // its neighbour's fill.
        const auto& stroke = queue.drawn[i];
        const auto& fill = queue.drawn[glyphs + i];
        EXPECT_EQ(stroke.quad.bl.color, (Color4B{10, 20, 30, 255}));
        EXPECT_EQ(fill.quad.bl.color, (Color4B{0, 0, 0, 255}));
        const Rect s = quadBounds(stroke.quad), f = quadBounds(fill.quad);
        // The stroke has to reach past the fill on all four sides, or part of the rim would be
        // hidden beneath it.
        EXPECT_LT(s.getMinX(), f.getMinX()) << "glyph " << i;
        EXPECT_GT(s.getMaxX(), f.getMaxX()) << "glyph " << i;
        EXPECT_LT(s.getMinY(), f.getMinY()) << "glyph " << i;
        EXPECT_GT(s.getMaxY(), f.getMaxY()) << "glyph " << i;
        EXPECT_EQ(fill.quad.bl.pos.x, quadBounds(fills.drawn[i].quad).getMinX())
            << "fills stay where they were";
    }
    // Turning the outline off must take effect on a label that has already been drawn with it.
    outlined->disableOutline();
    EXPECT_EQ(drawn(outlined).totalQuads(), glyphs);
}

struct ColorCase {
    const char* name;
    // The text colour has its own alpha, which is multiplied with the node's opacity and the
    // parent's; the node colour has none.
    Color4B text;
    Color3B node;
    uint8_t opacity, parentOpacity;
    Color4B expected;
};

class LabelColorTest : public LabelTest, public ::testing::WithParamInterface<ColorCase> {};

// Channels multiply as fractions of 255. In the Tinted case red is 200 * 128 / 255, which comes to
// 100, and blue is 50 * 0 = 0. In the ParentOpacity case alpha is 200 * 51 / 255 = 40.
TEST_P(LabelColorTest, TextColourMultipliesNodeColourAndOpacity) {
    const ColorCase& c = GetParam();
    Label* label = makeLabel("1,234 원", 32);
    label->setTextColor(c.text);
    label->setColor(c.node);
    label->setOpacity(c.opacity);
    const RecordingQueue queue = drawn(label, c.parentOpacity);
    if (c.expected.a == 0) {
        EXPECT_EQ(queue.totalQuads(), 0u) << "invisible text draws nothing";
        return;
    }
    // Without this check an empty queue would pass, because the loop below would have nothing to
    // look at.
    ASSERT_GT(queue.totalQuads(), 0u);
    for (const auto& d : queue.drawn) {
        // The four corners carry the same colour, so the tint does not vary across a glyph.
        for (const Vertex* v : {&d.quad.bl, &d.quad.br, &d.quad.tl, &d.quad.tr})
            EXPECT_EQ(v->color, c.expected);
        EXPECT_EQ(d.blend, BlendMode::Alpha);
        EXPECT_NE(d.texture, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Colours, LabelColorTest,
    ::testing::Values(
        ColorCase{"WhiteTextTakesTheNodeColour", {255, 255, 255, 255}, {0, 0, 0}, 255, 255, {0, 0, 0, 255}},
        ColorCase{"CaptionBlue", {0, 122, 255, 255}, {255, 255, 255}, 255, 255, {0, 122, 255, 255}},
        ColorCase{"Tinted", {200, 100, 50, 255}, {128, 255, 0}, 255, 255, {100, 100, 0, 255}},
        ColorCase{"HalfOpacity", {255, 255, 255, 255}, {255, 255, 255}, 128, 255, {255, 255, 255, 128}},
        ColorCase{"ParentOpacity", {255, 255, 255, 200}, {255, 255, 255}, 255, 51, {255, 255, 255, 40}},
        ColorCase{"FadedOut", {255, 255, 255, 255}, {255, 255, 255}, 0, 255, {255, 255, 255, 0}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(LabelTest, QuadsSampleKoreanCoverageFromTheAtlas) {
    Label* label = makeLabel("글자", 40);
    const RecordingQueue queue = drawn(label);
    ASSERT_EQ(queue.totalQuads(), 2u);
    for (const auto& d : queue.drawn) {
        ASSERT_NE(d.texture, nullptr);
        // The texture keeps its image in memory, so the coverage can be read without a GL context.
        const Image* image = d.texture->getImage();
        const int w = image->getWidth(), h = image->getHeight();
        // The quad's corners map to texel edges; top-left has the smallest v.
        const int x0 = int(std::lround(d.quad.tl.u * float(w))),
                  y0 = int(std::lround(d.quad.tl.v * float(h)));
        const int x1 = int(std::lround(d.quad.br.u * float(w))),
                  y1 = int(std::lround(d.quad.br.v * float(h)));
        const Rect local = quadBounds(d.quad);
        // One texel maps to one unit of the quad, so glyphs are neither stretched nor shrunk when
        // the label is drawn at its own scale.
        EXPECT_EQ(x1 - x0, int(local.size.width));
        EXPECT_EQ(y1 - y0, int(local.size.height));
        int covered = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = image->getData() + (size_t(y) * size_t(w) + size_t(x)) * 4;
                // The bitwise AND of the three channels is 255 only when each of them is 255, so
                // one comparison covers the whole colour.
                EXPECT_EQ(p[0] & p[1] & p[2], 255) << "coverage is white";
                // Counts pixels that are more than half covered, so faint antialiased edges do not
                // help to reach the threshold.
                covered += p[3] > 128;
            }
        }
        EXPECT_GT(covered, (x1 - x0) * (y1 - y0) / 8) << "a Hangul syllable inks a good part of its box";
    }
}

TEST_F(LabelTest, LayoutAndGlyphsAreReusedUntilSomethingChanges) {
    Label* label = makeLabel("다운로드 받기", 29);
    // The first draw may rasterise new glyphs, so the counters are read after it. The second draw
    // must leave both unchanged.
    const RecordingQueue first = drawn(label);
    const size_t cached = Engine::current().glyphs().glyphCount();
    const unsigned generation = first.drawn.front().texture->getGeneration();
    const RecordingQueue second = drawn(label);
    EXPECT_EQ(Engine::current().glyphs().glyphCount(), cached);
    EXPECT_EQ(second.drawn.front().texture->getGeneration(), generation) << "no new pixels";
    ASSERT_EQ(second.totalQuads(), first.totalQuads());
    EXPECT_EQ(quadBounds(second.drawn[2].quad), quadBounds(first.drawn[2].quad));

    label->setPosition(100, 50);
    const RecordingQueue moved = drawn(label);
    // The anchor is at the corner and the parent transform is the identity, so the position is
    // added to each quad unchanged.
    EXPECT_EQ(quadBounds(moved.drawn[2].quad).origin, quadBounds(first.drawn[2].quad).origin + Vec2(100, 50));

    // Changing the text must drop the cached layout: four syllables remain, so four quads are
    // drawn.
    label->setString("다운로드");
    EXPECT_EQ(drawn(label).totalQuads(), 4u);
}

} // namespace
} // namespace se::test
