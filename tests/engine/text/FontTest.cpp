/*
 * Checks font lookup and the engine's font store against fonts installed on the machine.
 * locateFont turns a name or a path into a file, while the store takes a size, with or without a
 * name, and returns a shared Font pointer that is null on failure. The layout test hands a named
 * font and the system font to layoutText together to see which one supplies each glyph.
 */
#include "text/Font.h"
#include "base/Engine.h"
#include "text/FontLocator.h"
#include "text/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace se {
namespace {

TEST(FontTest, SystemFontCoversKoreanAndLatin) {
    const FontFile file = locateFont("");
    ASSERT_FALSE(file.path.empty());
    EXPECT_EQ(access(file.path.c_str(), R_OK), 0) << file.path;
    Font* font = Engine::current().fonts().systemFont(27);
    ASSERT_NE(font, nullptr);
    for (char32_t c : {U'가', U'힣', U'ㄱ', U'A', U'z', U'0', U','})
        EXPECT_TRUE(font->hasGlyph(c)) << std::hex << uint32_t(c);
}

TEST(FontTest, MetricsScaleWithTheSize) {
    Font* small = Engine::current().fonts().systemFont(17);
    Font* large = Engine::current().fonts().systemFont(34);
    ASSERT_TRUE(small && large);
    EXPECT_NE(small, large);
    EXPECT_EQ(Engine::current().fonts().systemFont(17), small) << "loaded once per size";
    EXPECT_GT(small->ascender(), 0);
    EXPECT_LT(small->descender(), 0);
    // The descender is negative, so subtracting it adds the depth below the baseline to the height
    // above it.
    EXPECT_GE(small->lineHeight(), small->ascender() - small->descender());
    EXPECT_NEAR(large->lineHeight(), 2 * small->lineHeight(), 0.01f);
    EXPECT_NEAR(large->ascender(), 2 * small->ascender(), 0.01f);
    // The key counts 64ths of a pixel: 34 pixels give 2176.
    EXPECT_EQ(large->sizeKey(), 34 * 64);
}

TEST(FontTest, NamedFontsResolveThroughFontconfig) {
    const FontFile rounded = locateFont("NanumSquareRound");
    EXPECT_NE(rounded.path.find("NanumSquareRound"), std::string::npos) << rounded.path;
    const FontFile byPath = locateFont("/usr/share/fonts/truetype/nanum/NanumGothic.ttf");
    EXPECT_EQ(byPath.path, "/usr/share/fonts/truetype/nanum/NanumGothic.ttf");
    Font* font = Engine::current().fonts().font("NanumSquareRound", 20);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font, Engine::current().fonts().systemFont(20));
}

TEST(FontTest, KoreanMissingFromANamedFontComesFromTheSystemFont) {
    Font* latin = Engine::current().fonts().font("DejaVu Sans", 20);
    ASSERT_NE(latin, nullptr);
    if (latin->hasGlyph(U'가'))
        GTEST_SKIP() << "this machine's DejaVu Sans has Hangul";
    Font* system = Engine::current().fonts().systemFont(20);
    const TextLayout layout = layoutText("ok 가나", *latin, system, 0);
    ASSERT_EQ(layout.lines.size(), 1u);
    // Two letters, a space and two syllables make five glyphs, so index 3 is the first syllable.
    ASSERT_EQ(layout.lines[0].glyphs.size(), 5u);
    EXPECT_EQ(layout.lines[0].glyphs[0].font, latin);
    EXPECT_EQ(layout.lines[0].glyphs[3].font, system);
    // Index 0 is a font's missing-glyph box, so a nonzero index shows that the fallback really has
    // the syllable.
    EXPECT_NE(layout.lines[0].glyphs[3].glyph, 0u);
}

TEST(FontTest, UnusableSizesAreClampedAndUnknownFilesFail) {
    Font* tiny = Engine::current().fonts().systemFont(0);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->pixelSize(), 1);
    // NaN has no nearest usable size, so it gives no font, where 0 is raised to one pixel.
    EXPECT_EQ(Engine::current().fonts().systemFont(NAN), nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Engine::current().fonts().font("/nonexistent/font.ttf", 20), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("font"), std::string::npos) << err;
}

} // namespace
} // namespace se
