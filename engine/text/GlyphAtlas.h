#pragma once

#include "base/RefPtr.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct FT_StrokerRec_;

namespace se {

class Font;
class Image;
class Texture;

// Where a rasterised glyph sits: a rectangle of an atlas page and its offset from the pen
// (left of the pen to its left edge, baseline up to its top edge), in pixels.
struct AtlasGlyph {
    Texture* page = nullptr; // nullptr for glyphs without pixels, such as spaces
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, top = 0;
};

// Glyph coverage packed into RGBA texture pages: white with alpha = coverage (straight alpha),
// keyed by font, size, glyph and outline width. Pixels are only ever added to a page, so quads
// built earlier stay valid; when the last page is full every page is dropped and filling starts
// over on new ones (holders of old pages keep them alive through their own references).
// Main thread only.
// The engine's own is Engine::glyphs().
class GlyphAtlas {
public:
    explicit GlyphAtlas(int pageSize = 1024, int maxPages = 4);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Rasterises on first use. outlineWidth > 0 gives the glyph's stroke of that width instead of its fill.
    AtlasGlyph glyph(Font& font, uint32_t glyphId, int outlineWidth = 0);
    // Fills the next page's blank pixels on the worker pool (a 1024 x 1024 page is 4 MB to allocate
    // and fill, several milliseconds), so that the glyph that opens it does not wait for them; that
    // glyph fills them itself when they are not ready yet.
    void prepareNextPage();

    size_t pageCount() const { return m_pages.size(); }
    Texture* page(size_t index) const { return m_pages[index].get(); }
    int pageSize() const { return m_pageSize; }
    // Changes whenever the pages are dropped.
    unsigned epoch() const { return m_epoch; }
    size_t glyphCount() const { return m_glyphs.size(); }

private:
    struct Key {
        int font, size;
        uint32_t glyph;
        int outline;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Bitmap {
        std::vector<uint8_t> coverage;
        int width = 0, height = 0, left = 0, top = 0;
    };

    bool rasterize(Font& font, uint32_t glyphId, int outlineWidth, Bitmap& out);
    bool place(const Bitmap& bitmap, AtlasGlyph& out);
    bool addPage();
    struct SparePage;
    FT_StrokerRec_* stroker(int width);

    int m_pageSize;
    int m_maxPages;
    std::vector<RefPtr<Texture>> m_pages;
    // Shelf packing on the last page.
    int m_shelfX = 0, m_shelfY = 0, m_shelfHeight = 0;
    unsigned m_epoch = 0;
    std::unordered_map<Key, AtlasGlyph, KeyHash> m_glyphs;
    std::unordered_map<int, FT_StrokerRec_*> m_strokers;
    std::shared_ptr<SparePage> m_spare; // shared with the worker filling it
};

} // namespace se
