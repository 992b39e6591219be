/*
 * Exercises the glyph atlas, which rasterises a glyph the first time it is asked for and returns
 * its page, position and metrics. The tests read the page images directly to check colour,
 * placement and overlap, and use counters to see what happened: glyphCount for cache entries, a
 * page's generation for new pixels, and epoch for a full atlas that started over. Each test builds
 * its own small atlas, so the page count starts fresh, but the fonts are shared through the
 * engine.
 */
#include "text/GlyphAtlas.h"
#include "base/Engine.h"
#include "base/RefPtr.h"
#include "image/Image.h"
#include "image/Texture.h"
#include "text/Font.h"

#include <gtest/gtest.h>

namespace se {
namespace {

uint32_t glyphOf(Font& font, char32_t c) {
    return font.glyphIndex(c);
}

// Alpha values of a placed glyph's rectangle, and whether all its colour is white.
struct Coverage {
    int inked = 0;
    bool white = true;
};

// Scans the glyph's rectangle in the page image, whose pixels are four bytes with alpha last. The
// glyph must have a page, so blank and oversized glyphs cannot be passed in.
Coverage coverageOf(const AtlasGlyph& g) {
    Coverage c;
    const Image* image = g.page->getImage();
    for (int y = g.y; y < g.y + g.height; ++y) {
        for (int x = g.x; x < g.x + g.width; ++x) {
            // Rows follow each other without padding: on a 256-pixel page, x 3 and y 2 start at
            // byte (2 * 256 + 3) * 4 = 2060.
            const uint8_t* p = image->getData() + (size_t(y) * size_t(image->getWidth()) + size_t(x)) * 4;
            c.inked += p[3] > 0;
            c.white = c.white && p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    }
    return c;
}

class GlyphAtlasTest : public ::testing::Test {
protected:
    Font& font(float size) {
        Font* f = Engine::current().fonts().systemFont(size);
        EXPECT_NE(f, nullptr);
        return *f;
    }
};

TEST_F(GlyphAtlasTest, KoreanGlyphsLandAsWhiteCoverage) {
    GlyphAtlas atlas(256, 2);
    Font& f = font(28);
    for (char32_t c : {U'한', U'글', U'원', U'A'}) {
        const AtlasGlyph g = atlas.glyph(f, glyphOf(f, c));
        ASSERT_NE(g.page, nullptr);
        EXPECT_GT(g.width, 5);
        EXPECT_GT(g.height, 5);
        EXPECT_GT(g.top, 0) << "above the baseline";
        const Coverage cov = coverageOf(g);
        // An eighth of the box is a low bar that an empty or nearly empty bitmap still fails: a 24
        // x 24 glyph needs more than 72 inked pixels.
        EXPECT_GT(cov.inked, g.width * g.height / 8);
        EXPECT_TRUE(cov.white);
    }
    EXPECT_EQ(atlas.pageCount(), 1u);
    EXPECT_EQ(atlas.page(0)->getPixelsWide(), 256);
}

TEST_F(GlyphAtlasTest, GlyphsAreCachedByFontSizeGlyphAndOutline) {
    GlyphAtlas atlas(256, 2);
    Font& f = font(28);
    const uint32_t id = glyphOf(f, U'코');
    const AtlasGlyph first = atlas.glyph(f, id);
    // Taken before the second lookup, so a cache miss that wrote pixels again would show as a
    // changed generation.
    const unsigned generation = first.page->getGeneration();
    const AtlasGlyph again = atlas.glyph(f, id);
    EXPECT_EQ(again.x, first.x);
    EXPECT_EQ(again.y, first.y);
    EXPECT_EQ(first.page->getGeneration(), generation) << "nothing rasterised twice";
    EXPECT_EQ(atlas.glyphCount(), 1u);

    const AtlasGlyph outlined = atlas.glyph(f, id, 1);
    EXPECT_EQ(atlas.glyphCount(), 2u);
    EXPECT_EQ(outlined.width, first.width + 2) << "a 1-pixel stroke on each side";
    EXPECT_EQ(outlined.height, first.height + 2);
    EXPECT_EQ(outlined.left, first.left - 1);
    // top is measured upwards from the baseline, so the stroke raises it by one, while left moves
    // one pixel the other way.
    EXPECT_EQ(outlined.top, first.top + 1);
    EXPECT_GT(coverageOf(outlined).inked, 0);

    const AtlasGlyph bigger = atlas.glyph(font(40), glyphOf(font(40), U'코'));
    EXPECT_EQ(atlas.glyphCount(), 3u);
    EXPECT_GT(bigger.width, first.width);
}

TEST_F(GlyphAtlasTest, GlyphsNeverOverlapOnAPage) {
    GlyphAtlas atlas(128, 4);
    Font& f = font(20);
    std::vector<AtlasGlyph> placed;
    for (char32_t c = U'가'; c < U'가' + 40; ++c)
        placed.push_back(atlas.glyph(f, glyphOf(f, c)));
    for (size_t i = 0; i < placed.size(); ++i) {
        const AtlasGlyph& a = placed[i];
        EXPECT_LE(a.x + a.width, 128);
        EXPECT_LE(a.y + a.height, 128);
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const AtlasGlyph& b = placed[j];
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis. Touching edges pass: a glyph covering x 0 to 10 is apart from one that starts
            // at x 10.
            const bool apart = a.page != b.page || a.x + a.width <= b.x || b.x + b.width <= a.x ||
                               a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
    EXPECT_GT(atlas.pageCount(), 1u) << "40 syllables do not fit one 128-pixel page";
}

TEST_F(GlyphAtlasTest, FullAtlasStartsOverAndHeldPagesKeepTheirPixels) {
    GlyphAtlas atlas(64, 2);
    Font& f = font(24);
    const AtlasGlyph first = atlas.glyph(f, glyphOf(f, U'가'));
    // Holding a reference keeps the page alive after the atlas lets go of it. The page pointer
    // inside first is readable later only because of this.
    RefPtr<Texture> held(first.page);
    const Coverage before = coverageOf(first);
    char32_t c = U'나';
    // The limit of 200 syllables ends the loop even if the atlas never starts over; the assertion
    // below then fails instead of the test hanging.
    while (atlas.epoch() == 0 && c < U'나' + 200)
        atlas.glyph(f, glyphOf(f, c++));
    ASSERT_EQ(atlas.epoch(), 1u);
    // The glyph that found no room is placed on a new page, so one page exists right after the
    // restart.
    EXPECT_EQ(atlas.pageCount(), 1u);
    // The held page is still alive, so its address cannot have been reused and comparing pointers
    // is reliable.
    EXPECT_NE(atlas.page(0), held.get());
    EXPECT_EQ(held->getReferenceCount(), 1) << "only our reference is left";
    EXPECT_EQ(coverageOf(first).inked, before.inked);

    const AtlasGlyph redone = atlas.glyph(f, glyphOf(f, U'가'));
    EXPECT_NE(redone.page, held.get()) << "forgotten glyphs are rasterised again on the new pages";
}

TEST_F(GlyphAtlasTest, BlankAndOversizedGlyphsHaveNoPixels) {
    GlyphAtlas atlas(32, 1);
    const AtlasGlyph space = atlas.glyph(font(20), glyphOf(font(20), U' '));
    EXPECT_EQ(space.page, nullptr);
    EXPECT_EQ(space.width, 0);
    const AtlasGlyph huge = atlas.glyph(font(100), glyphOf(font(100), U'가'));
    EXPECT_EQ(huge.page, nullptr) << "a glyph larger than a page is drawn as nothing";
    // Neither the blank glyph nor the oversized one caused a page to be created.
    EXPECT_EQ(atlas.pageCount(), 0u);
}

} // namespace
} // namespace se
