// A glyph atlas page filled on the worker pool is the page the atlas would have made itself.
#include "base/Engine.h"
#include "core/WorkerPool.h"
#include "image/Image.h"
#include "image/Texture.h"
#include "text/Font.h"
#include "text/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <cstring>

namespace se {
namespace {

TEST(GlyphAtlasSparePageTest, PreparedPageHoldsWhatAPageMadeOnTheSpotHolds) {
    Font* font = Engine::current().fonts().systemFont(24);
    ASSERT_NE(font, nullptr);
    const uint32_t glyph = font->glyphIndex(U'한');
    GlyphAtlas onTheSpot(128, 2), prepared(128, 2);
    prepared.prepareNextPage();
    Engine::current().workers().waitIdle();
    const AtlasGlyph a = onTheSpot.glyph(*font, glyph);
    const AtlasGlyph b = prepared.glyph(*font, glyph);
    ASSERT_NE(a.page, nullptr);
    ASSERT_NE(b.page, nullptr);
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.y, a.y);
    const Image& made = *a.page->getImage();
    const Image& filled = *b.page->getImage();
    ASSERT_EQ(filled.getWidth(), 128);
    ASSERT_EQ(filled.getDataSize(), made.getDataSize());
    EXPECT_EQ(std::memcmp(filled.getData(), made.getData(), made.getDataSize()), 0);
    // Only the glyph's rows and the padding row below them go to GL on the page's first draw.
    EXPECT_TRUE(b.page->isSampledOnlyWhereWritten());
    EXPECT_EQ(b.page->getDirtyTop(), b.y);
    EXPECT_EQ(b.page->getDirtyEnd(), b.y + b.height + 1);
    EXPECT_EQ(b.page->getWrittenEnd(), b.y + b.height + 1);

    // The prepared page was used once; the next one is made on the spot as before.
    for (char32_t c = U'가'; prepared.pageCount() < 2; ++c)
        prepared.glyph(*font, font->glyphIndex(c));
    EXPECT_EQ(prepared.page(1)->getPixelsWide(), 128);
}

} // namespace
} // namespace se
