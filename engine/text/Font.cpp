#include "text/Font.h"

#include "base/Engine.h"
#include "base/Log.h"
#include "core/WorkerPool.h"
#include "text/FontLocator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace se {

namespace {
// Sizes outside this range are clamped: below it nothing is legible, above it one glyph would fill an atlas
// page.
constexpr float kMinPixelSize = 1;
constexpr float kMaxPixelSize = 256;
} // namespace

Font::~Font() {
    if (m_shaper)
        hb_font_destroy(m_shaper);
    if (m_face)
        FT_Done_Face(m_face);
}

uint32_t Font::glyphIndex(char32_t code) const {
    return m_face ? FT_Get_Char_Index(m_face, code) : 0;
}

FontCache& Engine::fonts() {
    return service<FontCache>(Slot::Fonts, [] { return new FontCache(); });
}

FontCache::FontCache() {
    if (FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        SE_ERROR("FreeType could not be initialised; labels stay empty");
    }
}

FontCache::~FontCache() {
    m_fonts.clear();
    if (m_library)
        FT_Done_FreeType(m_library);
}

void FontCache::locateSystemFontInBackground() {
    // locateFont("") looks once and keeps the answer; a label asking meanwhile waits for that look.
    Engine::current().workers().post([] { locateFont(std::string()); });
}

Font* FontCache::font(const std::string& name, float pixelSize) {
    if (!m_library || !std::isfinite(pixelSize))
        return nullptr;
    const int sizeKey = int(std::lround(std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize) * 64));
    const auto key = std::make_pair(name, sizeKey);
    if (auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second.get();

    auto file = m_files.find(name);
    if (file == m_files.end()) {
        const FontFile located = locateFont(name);
        if (located.path.empty())
            SE_ERROR("no font file for \"%s\"", name.c_str());
        file = m_files.emplace(name, std::make_pair(located.path, located.faceIndex)).first;
    }
    Font* loaded =
        file->second.first.empty() ? nullptr : load(file->second.first, file->second.second, sizeKey);
    if (!loaded) {
        file->second.first.clear(); // an unreadable file is reported once, not on every label
        return nullptr;
    }
    m_fonts.emplace(key, std::unique_ptr<Font>(loaded));
    return loaded;
}

Font* FontCache::load(const std::string& path, int faceIndex, int sizeKey) {
    FT_Face face = nullptr;
    if (FT_New_Face(m_library, path.c_str(), faceIndex, &face) != 0) {
        SE_ERROR("cannot load font %s", path.c_str());
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, 0, sizeKey, 72, 72) != 0) {
        SE_ERROR("font %s cannot be scaled", path.c_str());
        FT_Done_Face(face);
        return nullptr;
    }
    std::unique_ptr<Font> font(new Font());
    font->m_id = m_nextId++;
    font->m_sizeKey = sizeKey;
    font->m_pixelSize = float(sizeKey) / 64;
    font->m_file = path;
    font->m_face = face;
    // From the face's design units rather than the size metrics, which FreeType rounds to whole pixels.
    const float scale = font->m_pixelSize / float(face->units_per_EM);
    font->m_ascender = float(face->ascender) * scale;
    font->m_descender = float(face->descender) * scale;
    font->m_lineHeight = std::max(float(face->height) * scale, font->m_ascender - font->m_descender);
    font->m_shaper = hb_ft_font_create_referenced(face);
    // Unhinted advances: layout positions stay proportional to the size; the pen is rounded when drawing.
    hb_ft_font_set_load_flags(font->m_shaper, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    return font.release();
}

} // namespace se
