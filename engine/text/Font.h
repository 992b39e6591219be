#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct hb_font_t;

namespace se {

// One face of a font file at one pixel size, with its HarfBuzz font. Owned by FontCache;
// metrics are in pixels, y up: the ascender is above the baseline, the descender below (negative).
class Font {
public:
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    int id() const { return m_id; }
    float pixelSize() const { return m_pixelSize; }
    // Pixel size in 26.6 fixed point, the form the glyph cache keys on.
    int sizeKey() const { return m_sizeKey; }
    float ascender() const { return m_ascender; }
    float descender() const { return m_descender; }
    // Ascender to descender plus the face's line gap.
    float lineHeight() const { return m_lineHeight; }
    const std::string& file() const { return m_file; }
    // 0 when the face has no glyph for the character.
    uint32_t glyphIndex(char32_t code) const;
    bool hasGlyph(char32_t code) const { return glyphIndex(code) != 0; }

    FT_FaceRec_* face() const { return m_face; }
    hb_font_t* shaper() const { return m_shaper; }

private:
    friend class FontCache;
    Font() = default;

    int m_id = 0;
    float m_pixelSize = 0;
    int m_sizeKey = 0;
    float m_ascender = 0, m_descender = 0, m_lineHeight = 0;
    std::string m_file;
    FT_FaceRec_* m_face = nullptr;
    hb_font_t* m_shaper = nullptr;
};

// Loaded fonts by name and size, kept for the life of the engine (Engine::fonts()). Main thread only.
class FontCache {
public:
    ~FontCache();

    // "" is the system font. nullptr when no font file can be found or loaded (logged once per name).
    Font* font(const std::string& name, float pixelSize);
    Font* systemFont(float pixelSize) { return font(std::string(), pixelSize); }
    // Finds the system font's file on the worker pool (fontconfig's first query reads its whole
    // configuration, several milliseconds), so that the first label does not wait for it.
    static void locateSystemFontInBackground();

    FT_LibraryRec_* library() const { return m_library; }

private:
    friend class Engine;
    FontCache();
    Font* load(const std::string& path, int faceIndex, int sizeKey);

    FT_LibraryRec_* m_library = nullptr;
    std::map<std::string, std::pair<std::string, int>> m_files;           // name -> (path, face index)
    std::map<std::pair<std::string, int>, std::unique_ptr<Font>> m_fonts; // (name, size key)
    int m_nextId = 1;
};

} // namespace se
