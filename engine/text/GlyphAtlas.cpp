/*
 * Draws glyphs into square texture pages the first time they are asked for and remembers where
 * each one lies. On a miss glyph() has rasterize() turn the FreeType glyph into coverage bytes,
 * stroked when an outline is wanted, and place() copies them onto the current shelf of the newest
 * page. At the page limit addPage() drops pages and placements together and raises m_epoch, so
 * positions handed out earlier no longer hold. prepareNextPage() has a worker build a blank page
 * ahead of need; that SparePage is the state shared between threads, under its own mutex.
 */
#include "text/GlyphAtlas.h"

#include "base/Engine.h"
#include "base/Log.h"
#include "core/WorkerPool.h"
#include "image/Image.h"
#include "image/Texture.h"
#include "text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cstring>
#include <mutex>

namespace se {

namespace {
// Transparent texels between glyphs keep bilinear sampling from bleeding one glyph into the next.
constexpr int kPadding = 1;
// White under zero alpha, so that filtering at glyph edges never darkens the colour.
constexpr uint8_t kBlank[4] = {255, 255, 255, 0};
// Embedded bitmaps are skipped because the stroker needs an outline to work on.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;

// Copies an 8-bit grey or 1-bit mono FreeType bitmap into top-down coverage bytes.
void copyCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>& out) {
    const int width = int(bitmap.width), height = int(bitmap.rows);
    out.assign(size_t(width) * size_t(height), 0);
    const int pitch = bitmap.pitch;
    // With a negative pitch the top row lies last in memory. For pitch -4 and 3 rows, top is
    // buffer + 8 and the rows are read at 8, 4 and 0.
    const unsigned char* top = pitch >= 0 ? bitmap.buffer : bitmap.buffer - ptrdiff_t(pitch) * (height - 1);
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = top + ptrdiff_t(row) * pitch;
        uint8_t* dst = out.data() + size_t(row) * size_t(width);
        // Eight pixels to a byte, the leftmost in the highest bit: x = 10 reads byte 1 with mask
        // 0x20.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < width; ++x)
                dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (bitmap.num_grays == 256 || bitmap.num_grays == 0) {
            std::memcpy(dst, src, size_t(width));
        } else {
            // Scales to 0..255: with 17 grays, a value of 8 becomes 8 * 255 / 16 = 127. The lower
            // bound of 1 avoids dividing by zero.
            const int levels = bitmap.num_grays - 1;
            for (int x = 0; x < width; ++x)
                dst[x] = uint8_t(std::min(255, src[x] * 255 / std::max(levels, 1)));
        }
    }
}
} // namespace

size_t GlyphAtlas::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<int>()(k.font);
    h = h * 1000003u ^ std::hash<int>()(k.size);
    h = h * 1000003u ^ std::hash<uint32_t>()(k.glyph);
    return h * 1000003u ^ std::hash<int>()(k.outline);
}

GlyphAtlas& Engine::glyphs() {
    // The font cache goes after the atlas (Engine::Slot): its FreeType library outlives the strokers.
    return service<GlyphAtlas>(Slot::Glyphs, [] { return new GlyphAtlas(); });
}

GlyphAtlas::GlyphAtlas(int pageSize, int maxPages)
    : m_pageSize(std::max(pageSize, 16)), m_maxPages(std::max(maxPages, 1)) {}

GlyphAtlas::~GlyphAtlas() {
    for (auto& [width, stroker] : m_strokers)
        FT_Stroker_Done(stroker);
}

AtlasGlyph GlyphAtlas::glyph(Font& font, uint32_t glyphId, int outlineWidth) {
    outlineWidth = std::max(outlineWidth, 0);
    const Key key{font.id(), font.sizeKey(), glyphId, outlineWidth};
    if (auto it = m_glyphs.find(key); it != m_glyphs.end())
        return it->second;

    AtlasGlyph placed;
    Bitmap bitmap;
    // A glyph that cannot be rasterized is still stored, as an empty one, so it is not tried again
    // on each request. One without pixels, such as a space, is stored without a page.
    if (rasterize(font, glyphId, outlineWidth, bitmap)) {
        placed.left = bitmap.left;
        placed.top = bitmap.top;
        if (bitmap.width > 0 && bitmap.height > 0 && !place(bitmap, placed))
            return AtlasGlyph{}; // larger than a page: drawn as nothing
    }
    // Stored only after place(), which may empty m_glyphs through addPage() and would take an
    // earlier entry with it.
    m_glyphs.emplace(key, placed);
    return placed;
}

FT_StrokerRec_* GlyphAtlas::stroker(int width) {
    if (auto it = m_strokers.find(width); it != m_strokers.end())
        return it->second;
    FT_Stroker created = nullptr;
    if (FT_Stroker_New(Engine::current().fonts().library(), &created) != 0)
        return nullptr;
    // The radius is in 1/64 pixel: width 2 gives 128, reaching two pixels to either side of the
    // contour.
    FT_Stroker_Set(created, FT_Fixed(width) * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    m_strokers.emplace(width, created);
    return created;
}

// The face has one glyph slot, which the next load overwrites, so the coverage is copied into out
// before returning.
bool GlyphAtlas::rasterize(Font& font, uint32_t glyphId, int outlineWidth, Bitmap& out) {
    FT_Face face = font.face();
    if (!face || FT_Load_Glyph(face, glyphId, kLoadFlags) != 0)
        return false;
    if (outlineWidth == 0) {
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0)
            return false;
        copyCoverage(face->glyph->bitmap, out.coverage);
        out.width = int(face->glyph->bitmap.width);
        out.height = int(face->glyph->bitmap.rows);
        out.left = face->glyph->bitmap_left;
        out.top = face->glyph->bitmap_top;
        return true;
    }
    FT_Stroker strokerFor = stroker(outlineWidth);
    if (!strokerFor || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    // A copy of the slot's glyph, owned here, so each path below has to free it.
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return false;
    // Each call frees the glyph it replaces on success; on failure `glyph` is still ours.
    if (FT_Glyph_Stroke(&glyph, strokerFor, 1) != 0 ||
        FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_LIGHT, nullptr, 1) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    // FT_Glyph_To_Bitmap has put a bitmap glyph in place of the outline, which is what makes this
    // cast valid.
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    copyCoverage(bitmapGlyph->bitmap, out.coverage);
    out.width = int(bitmapGlyph->bitmap.width);
    out.height = int(bitmapGlyph->bitmap.rows);
    out.left = bitmapGlyph->left;
    out.top = bitmapGlyph->top;
    FT_Done_Glyph(glyph);
    return true;
}

// Held through a shared_ptr, so a worker still filling it keeps it alive if the atlas goes first.
struct GlyphAtlas::SparePage {
    std::mutex mutex;
    RefPtr<Image> image; // set by the worker; taken by the main thread
    // True from the request until the worker ends, so that a second job is not posted meanwhile.
    bool filling = false;
};

void GlyphAtlas::prepareNextPage() {
    if (!m_spare)
        m_spare = std::make_shared<SparePage>();
    {
        std::lock_guard<std::mutex> lock(m_spare->mutex);
        if (m_spare->filling || m_spare->image)
            return;
        m_spare->filling = true;
    }
    Engine::current().workers().post([spare = m_spare, side = m_pageSize] {
        // Built before the lock is taken, so addPage() does not wait for the pixels to be filled.
        // If this fails, filling still ends and a later call can try again.
        RefPtr<Texture> blank = makeRef<Texture>();
        const bool made = blank->initWithSize(side, side, kBlank);
        std::lock_guard<std::mutex> lock(spare->mutex);
        spare->filling = false;
        if (made)
            spare->image = blank->getImage();
    });
}

bool GlyphAtlas::addPage() {
    // The placements point into the pages, so both are cleared in the same step.
    if (int(m_pages.size()) >= m_maxPages) {
        m_pages.clear();
        m_glyphs.clear();
        ++m_epoch;
    }
    RefPtr<Texture> page = makeRef<Texture>();
    RefPtr<Image> ready;
    if (m_spare) {
        std::lock_guard<std::mutex> lock(m_spare->mutex);
        ready = std::move(m_spare->image);
    }
    // Without a finished spare, even if a worker is still busy on one, the page is built here.
    if (ready ? !page->initWithImage(ready.get()) : !page->initWithSize(m_pageSize, m_pageSize, kBlank)) {
        SE_ERROR("glyph atlas page of %d x %d could not be made", m_pageSize, m_pageSize);
        return false;
    }
    page->setPath("<glyph atlas>");
    // Filled shelf by shelf from the top; a glyph's quad samples its rows and the padding row below.
    page->setSampledOnlyWhereWritten(true);
    m_pages.push_back(page);
    m_shelfX = m_shelfY = m_shelfHeight = 0;
    return true;
}

// Fills shelves left to right. On a 64-texel page, glyphs of 30 x 10 take 31 x 11 with padding:
// two sit at x = 0 and 31, and the third would end at 93, so it opens a shelf at y = 11.
bool GlyphAtlas::place(const Bitmap& bitmap, AtlasGlyph& out) {
    const int w = bitmap.width + kPadding, h = bitmap.height + kPadding;
    if (w > m_pageSize || h > m_pageSize)
        return false;
    if (!m_pages.empty() && m_shelfX + w > m_pageSize) {
        m_shelfY += m_shelfHeight;
        m_shelfX = m_shelfHeight = 0;
    }
    if (m_pages.empty() || m_shelfY + h > m_pageSize) {
        if (!addPage())
            return false;
    }
    Texture* page = m_pages.back().get();
    uint8_t* pixels = page->getImage()->getMutableData();
    for (int row = 0; row < bitmap.height; ++row) {
        const uint8_t* src = bitmap.coverage.data() + size_t(row) * size_t(bitmap.width);
        uint8_t* dst = pixels + (size_t(m_shelfY + row) * size_t(m_pageSize) + size_t(m_shelfX)) * 4;
        // Only alpha is written; the colour stays the white of kBlank.
        for (int x = 0; x < bitmap.width; ++x)
            dst[x * 4 + 3] = src[x];
    }
    // Includes the padding row, which a glyph's quad samples as well.
    page->markRowsDirty(m_shelfY, bitmap.height + kPadding);
    out.page = page;
    out.x = m_shelfX;
    out.y = m_shelfY;
    out.width = bitmap.width;
    out.height = bitmap.height;
    m_shelfX += w;
    // The tallest glyph sets the shelf's height, so the next shelf starts below them all.
    m_shelfHeight = std::max(m_shelfHeight, h);
    return true;
}

} // namespace se
