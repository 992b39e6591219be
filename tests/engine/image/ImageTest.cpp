/*
 * Checks how encoded pictures become 8-bit RGBA pixels, how unusable input is refused, and how
 * textures and their cache follow those pixels. The PNG and JPEG inputs are encoded in memory from
 * samples each test chooses, so the expected pixels follow from the samples. Pixels go from an
 * encoder into an Image, from there into a Texture, and in the last tests into the current
 * engine's TextureCache. Files that are saved or loaded lie under the fixture's m_dir.
 */
#include "../scene/EngineFixture.h"
#include "TestImages.h"

#include "se/base/Engine.h"
#include "se/files/FileUtils.h"
#include "se/image/Image.h"
#include "se/image/Texture.h"
#include "se/image/TextureCache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace se::test {
namespace {

using Rgba = std::array<uint8_t, 4>;

// Rows are read as tightly packed, four bytes a pixel: in a picture 2 wide, (1, 1) starts at (1 *
// 2 + 1) * 4 = 12. Nothing checks x and y, so callers must keep them inside the picture.
Rgba pixelAt(const Image& image, int x, int y) {
    const uint8_t* p = image.getData() + (size_t(y) * size_t(image.getWidth()) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

RefPtr<Image> newImage() {
    RefPtr<Image> image = makeRef<Image>();
    return image;
}

// Each PNG flavour decodes to the same 8-bit RGBA: 2 x 2 pixels, top row first.
struct PngCase {
    const char* name;
    PngRecipe recipe;
    std::array<Rgba, 4> expected; // top-left, top-right, bottom-left, bottom-right
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// its messages instead of a dump of the struct's bytes.
void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.name;
}

class PngDecodeTest : public EngineTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(PngDecodeTest, ExpandsToStraightRgba) {
    const PngCase& c = GetParam();
    const std::vector<uint8_t> bytes = encodePng(c.recipe);
    // encodePng returns nothing when libpng reports an error, so a recipe it rejects fails here
    // and is not mistaken for a decoding failure.
    ASSERT_FALSE(bytes.empty());
    RefPtr<Image> image = newImage();
    ASSERT_TRUE(image->initWithImageData(bytes.data(), bytes.size()));
    ASSERT_EQ(image->getWidth(), 2);
    ASSERT_EQ(image->getHeight(), 2);
    EXPECT_EQ(image->getDataSize(), 16u);
    EXPECT_EQ(pixelAt(*image, 0, 0), c.expected[0]);
    EXPECT_EQ(pixelAt(*image, 1, 0), c.expected[1]);
    EXPECT_EQ(pixelAt(*image, 0, 1), c.expected[2]);
    EXPECT_EQ(pixelAt(*image, 1, 1), c.expected[3]);
    // The expected opacity is derived from the expected pixels: Rgb8 carries no alpha and must
    // come out opaque, while the 128 in Rgba8 is enough to make that picture translucent.
    const bool allOpaque = c.expected[0][3] == 255 && c.expected[1][3] == 255 && c.expected[2][3] == 255 &&
                           c.expected[3][3] == 255;
    EXPECT_EQ(image->isOpaque(), allOpaque);
}

// The palette case gives alpha for two of its three colours: index 1 becomes transparent green,
// and index 2, having no entry, stays opaque blue. In the 16-bit case 0x1234 becomes 0x12 and
// 0x8000 becomes 0x80. The closing lambda turns each case's name into part of the test's name, so
// names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Flavours, PngDecodeTest,
    ::testing::Values(
        PngCase{"Rgba8",
                {2,
                 2,
                 PNG_COLOR_TYPE_RGB_ALPHA,
                 8,
                 {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}},
                {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 128}, Rgba{0, 0, 255, 0}, Rgba{10, 20, 30, 40}}},
        PngCase{"Rgb8",
                {2, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                {Rgba{1, 2, 3, 255}, Rgba{4, 5, 6, 255}, Rgba{7, 8, 9, 255}, Rgba{10, 11, 12, 255}}},
        PngCase{
            "Grey8",
            {2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 85, 170, 255}},
            {Rgba{0, 0, 0, 255}, Rgba{85, 85, 85, 255}, Rgba{170, 170, 170, 255}, Rgba{255, 255, 255, 255}}},
        PngCase{"GreyAlpha8",
                {2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 0, 100, 100, 150, 200, 200, 255}},
                {Rgba{50, 50, 50, 0}, Rgba{100, 100, 100, 100}, Rgba{150, 150, 150, 200},
                 Rgba{200, 200, 200, 255}}},
        // 1-bit grey: rows are packed into the high bits of one byte each.
        PngCase{"Grey1",
                {2, 2, PNG_COLOR_TYPE_GRAY, 1, {0x80, 0x40}},
                {Rgba{255, 255, 255, 255}, Rgba{0, 0, 0, 255}, Rgba{0, 0, 0, 255}, Rgba{255, 255, 255, 255}}},
        PngCase{"PaletteWithTransparency",
                {2,
                 2,
                 PNG_COLOR_TYPE_PALETTE,
                 8,
                 {0, 1, 2, 1},
                 {png_color{255, 0, 0}, png_color{0, 255, 0}, png_color{0, 0, 255}},
                 {255, 0}},
                {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 0}, Rgba{0, 0, 255, 255}, Rgba{0, 255, 0, 0}}},
        // 16-bit samples keep their high byte.
        PngCase{"Rgba16",
                {2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xff, 0xff, 0,    0,    0,    0,    0xff, 0xff,
                                                      0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x80, 0x00,
                                                      0,    0,    0,    0,    0,    0,    0,    0,
                                                      0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00}},
                {Rgba{255, 0, 0, 255}, Rgba{0x12, 0x56, 0x9a, 0x80}, Rgba{0, 0, 0, 0},
                 Rgba{255, 255, 255, 255}}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

using ImageTest = EngineTest;

TEST_F(ImageTest, JpegDecodesToOpaqueRgba) {
    // Flat colours survive JPEG at full quality within a small error.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 8; ++i)
        rgb.insert(rgb.end(), {200, 100, 50});
    const std::vector<uint8_t> bytes = encodeJpeg(16, 8, 3, rgb);
    RefPtr<Image> image = newImage();
    ASSERT_TRUE(image->initWithImageData(bytes.data(), bytes.size()));
    EXPECT_EQ(image->getWidth(), 16);
    EXPECT_EQ(image->getHeight(), 8);
    // JPEG is lossy, so the colours are compared with a tolerance. Alpha is not stored in the file
    // but filled in by the decoder, so it must be exactly 255.
    const Rgba p = pixelAt(*image, 7, 5);
    EXPECT_NEAR(p[0], 200, 3);
    EXPECT_NEAR(p[1], 100, 3);
    EXPECT_NEAR(p[2], 50, 3);
    EXPECT_EQ(p[3], 255);
    EXPECT_TRUE(image->isOpaque());

    // The one-component picture is decoded into the Image that already holds the colour one. Its
    // level may drift a little, but red, green and blue all come from one sample and must be
    // equal.
    const std::vector<uint8_t> grey = encodeJpeg(4, 4, 1, std::vector<uint8_t>(16, 90));
    ASSERT_TRUE(image->initWithImageData(grey.data(), grey.size()));
    const Rgba g = pixelAt(*image, 3, 3);
    EXPECT_NEAR(g[0], 90, 2);
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[1], g[2]);
    EXPECT_EQ(g[3], 255);
}

// Where a JPEG's entropy-coded data begins: after its start-of-scan header.
size_t scanStart(const std::vector<uint8_t>& jpeg) {
    // The search starts behind the two-byte start-of-image marker, and i + 3 keeps both length
    // bytes in range. The length is big-endian and counts itself but not the marker: a marker at
    // 100 with length 12 puts the data at 100 + 2 + 12 = 114.
    for (size_t i = 2; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xda)
            return i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    return jpeg.size();
}

// The same JPEG with its entropy-coded data inverted (marker bytes kept).
std::vector<uint8_t> scrambledEntropy(std::vector<uint8_t> jpeg) {
    // The last two bytes, the end-of-image marker, are left alone, so the file still looks
    // complete and only its coded data is wrong. A byte 0x3c becomes 0xc3. When scanStart finds no
    // scan header it returns the size and nothing is changed.
    for (size_t j = scanStart(jpeg); j + 2 < jpeg.size(); ++j)
        jpeg[j] = jpeg[j] == 0xff ? 0xff : uint8_t(~jpeg[j]);
    return jpeg;
}

TEST_F(ImageTest, BadBytesAreRefusedAndLeaveTheImageAsItWas) {
    const std::vector<uint8_t> png =
        encodePng({2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(12, 7), {}, {}});
    std::vector<uint8_t> rgb(8 * 8 * 3, 128);
    const std::vector<uint8_t> jpeg = encodeJpeg(8, 8, 3, rgb);
    std::vector<uint8_t> corruptPng = png;
    corruptPng[png.size() / 2] ^= 0xff; // breaks a chunk checksum
    std::vector<uint8_t> noise(300);
    // The fixed seed makes the noise repeat from run to run, so a failure can be reproduced.
    std::srand(7);
    for (auto& b : noise)
        b = uint8_t(std::rand());
    // The inputs fail at different depths: some have no known signature, some end early, some are
    // whole in length but damaged inside. The wide one is a well-formed PNG, its 20000 one-bit
    // pixels filling 20000 / 8 = 2500 bytes, so only its size speaks against it.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"text", {'<', 'h', 't', 'm', 'l', '>'}},
        {"noise", noise},
        {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"png cut in half", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2))},
        {"png with a broken chunk", corruptPng},
        {"wider than any texture",
         encodePng({20000, 1, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint8_t>(2500, 0)})},
        {"jpeg cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
        {"jpeg cut after its scan header",
         std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(scanStart(jpeg) + 2))},
        {"jpeg with scrambled entropy data", scrambledEntropy(jpeg)},
    };
    // One Image is loaded with a good 2 x 2 picture first and kept through the loop, so a width of
    // 2 after each refusal shows that the failed decode left it in place.
    RefPtr<Image> image = newImage();
    ASSERT_TRUE(image->initWithImageData(png.data(), png.size()));
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(image->initWithImageData(bytes.data(), bytes.size())) << name;
        EXPECT_EQ(image->getWidth(), 2) << name;
    }
    EXPECT_FALSE(image->initWithImageData(nullptr, 10));
    EXPECT_FALSE(newImage()->initWithImageFile("images/not_there.png"));
}

TEST_F(ImageTest, PixelLimitRefusesLargerPicturesFromTheirHeader) {
    // 64 x 32 in both formats: accepted at exactly its pixel count, refused one pixel below.
    const std::vector<uint8_t> png =
        encodePng({64, 32, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(64 * 32, 40), {}, {}});
    const std::vector<uint8_t> jpeg = encodeJpeg(64, 32, 3, std::vector<uint8_t>(64 * 32 * 3, 90));
    // The last argument is the largest pixel count accepted. 64 * 32 is 2048, so a limit of 2047
    // refuses the picture and leaves the new Image with width 0, while 2048 lets the same Image
    // load it.
    for (const auto* bytes : {&png, &jpeg}) {
        RefPtr<Image> image = newImage();
        EXPECT_FALSE(image->initWithImageData(bytes->data(), bytes->size(), 64 * 32 - 1));
        EXPECT_EQ(image->getWidth(), 0);
        ASSERT_TRUE(image->initWithImageData(bytes->data(), bytes->size(), 64 * 32));
        EXPECT_EQ(image->getWidth(), 64);
        EXPECT_EQ(image->getHeight(), 32);
    }
}

TEST_F(ImageTest, SavedPngKeepsAlphaAndReadsBackThroughFileUtils) {
    // The first pixel is red with alpha 0. Multiplying colours by alpha anywhere on the way would
    // turn it black, and the byte-for-byte comparison after reading back would fail.
    const std::vector<uint8_t> pixels = {255, 0, 0, 0, 0, 255, 0, 64, 0, 0,  255, 128, 9,  8,  7,  255,
                                         1,   2, 3, 4, 5, 6,   7, 8,  9, 10, 11,  12,  13, 14, 15, 16};
    RefPtr<Image> image = newImage();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 4, 2));
    const std::string path = (m_dir / "saved.png").string();
    ASSERT_TRUE(image->saveToFile(path));
    ASSERT_TRUE(image->saveToFile(path)) << "an earlier file is replaced";
    // Counts all entries of m_dir, so the check holds only while saved.png is the one thing this
    // test and its fixture put there.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1)
        << "no partial file is left beside it";

    RefPtr<Image> back = newImage();
    ASSERT_TRUE(back->initWithImageFile(path));
    ASSERT_EQ(back->getWidth(), 4);
    ASSERT_EQ(back->getHeight(), 2);
    EXPECT_EQ(std::vector<uint8_t>(back->getData(), back->getData() + back->getDataSize()), pixels);

    // A missing folder makes saving fail, and so does an Image that was never given pixels.
    EXPECT_FALSE(image->saveToFile((m_dir / "no_such_folder" / "x.png").string()));
    EXPECT_FALSE(newImage()->saveToFile((m_dir / "empty.png").string()));
}

TEST_F(ImageTest, TextureKnowsItsPixelSizeWithoutGl) {
    RefPtr<Image> image = newImage();
    const std::vector<uint8_t> pixels(192 * 144 * 4, 255);
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 192, 144));
    RefPtr<Texture> texture = makeRef<Texture>();
    ASSERT_TRUE(texture->initWithImage(image.get()));
    EXPECT_EQ(texture->getPixelsWide(), 192);
    EXPECT_EQ(texture->getPixelsHigh(), 144);
    // The texture takes its size from the image alone; a name of 0 means no GL texture has been
    // made for it.
    EXPECT_EQ(texture->glName, 0u);

    RefPtr<Texture> blank = makeRef<Texture>();
    ASSERT_TRUE(blank->initWithSize(3, 5));
    EXPECT_EQ(blank->getPixelsWide(), 3);
    // Without a fill colour the pixels start as transparent black; (2, 4) is the last pixel of 3 x
    // 5. The parentheses keep the macro from splitting its arguments at the commas in the braces.
    EXPECT_EQ(pixelAt(*blank->getImage(), 2, 4), (Rgba{0, 0, 0, 0}));
    EXPECT_FALSE(blank->initWithSize(0, 5));
}

// Opacity follows the pixels: one translucent texel anywhere makes a picture translucent, a write
// through getMutableData is seen, and a texture GL holds other pixels for is never opaque.
TEST_F(ImageTest, OpacityFollowsThePixelsAndWhatGlSamples) {
    constexpr int kW = 33, kH = 17; // an odd row length: no texel straddles the row-wise check
    std::vector<uint8_t> pixels(size_t(kW) * kH * 4, 255);
    RefPtr<Image> image = newImage();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), kW, kH));
    EXPECT_TRUE(image->isOpaque());
    // Tries the first texel, the last and one inside, each with alpha 254, the nearest value to
    // opaque. For (16, 9) the alpha byte is at (9 * 33 + 16) * 4 + 3 = 1255.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kW - 1, kH - 1}, std::pair{16, 9}}) {
        std::vector<uint8_t> one = pixels;
        one[(size_t(y) * kW + size_t(x)) * 4 + 3] = 254;
        RefPtr<Image> translucent = newImage();
        ASSERT_TRUE(translucent->initWithPixels(std::move(one), kW, kH));
        EXPECT_FALSE(translucent->isOpaque()) << x << "," << y;
    }
    // isOpaque has already answered true for this image, so an answer remembered from then must
    // not outlive a write. Setting the byte back to 255 must likewise turn the answer round again.
    image->getMutableData()[(size_t(kH - 1) * kW + 5) * 4 + 3] = 0;
    EXPECT_FALSE(image->isOpaque());
    image->getMutableData()[(size_t(kH - 1) * kW + 5) * 4 + 3] = 255;
    EXPECT_TRUE(image->isOpaque());
    EXPECT_FALSE(newImage()->isOpaque());

    RefPtr<Texture> texture = makeRef<Texture>();
    EXPECT_FALSE(texture->isOpaque()); // no pixels
    ASSERT_TRUE(texture->initWithImage(image.get()));
    EXPECT_TRUE(texture->isOpaque());
    texture->setSampledOnlyWhereWritten(true); // the rest of its GL storage is undefined
    EXPECT_FALSE(texture->isOpaque());
    texture->setSampledOnlyWhereWritten(false);
    texture->markDrawnOnGpu(); // GL holds what was drawn into it
    EXPECT_FALSE(texture->isOpaque());
    // Giving the texture its image again ends the state set by markDrawnOnGpu, so opacity is once
    // more read from the pixels.
    ASSERT_TRUE(texture->initWithImage(image.get())); // its pixels go up again
    EXPECT_TRUE(texture->isOpaque());

    const uint8_t opaqueFill[4] = {1, 2, 3, 255};
    ASSERT_TRUE(texture->initWithSize(8, 8, opaqueFill));
    EXPECT_TRUE(texture->isOpaque());
    ASSERT_TRUE(texture->initWithSize(8, 8));
    EXPECT_FALSE(texture->isOpaque());
}

// Kept at namespace scope so that the deleter lambda can reach it without a capture. It outlives a
// single run of the test, which therefore clears it first.
std::vector<unsigned> deletedNames;

TEST_F(ImageTest, DyingTextureHandsItsGlNameToTheDeleter) {
    deletedNames.clear();
    Texture::glDeleter = [](unsigned name) { deletedNames.push_back(name); };
    {
        RefPtr<Texture> uploaded = makeRef<Texture>();
        uploaded->glName = 42;
        // Its glName stays 0, so there is nothing to delete and the deleter must not hear of it.
        // Both textures die at the end of this block, while the deleter is still set.
        RefPtr<Texture> never = makeRef<Texture>();
    }
    // The deleter is shared by all textures; resetting it keeps those that die in later tests out
    // of this list.
    Texture::glDeleter = nullptr;
    EXPECT_EQ(deletedNames, (std::vector<unsigned>{42}));
}

TEST_F(ImageTest, CacheDecodesOncePerPathAndReportsMissingFiles) {
    TextureCache& cache = Engine::current().textures();
    const std::string path = writePng("detail_1.png", 6, 4);
    Texture* first = cache.addImage(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPath(), path);
    std::filesystem::remove(path); // a second load would fail: the cached texture must be returned
    EXPECT_EQ(cache.addImage(path), first);
    EXPECT_EQ(cache.getTextureForKey(path), first);
    EXPECT_EQ(cache.getTextureCount(), 1u);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cache.addImage((m_dir / "missing.png").string()), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("missing.png"), std::string::npos) << err;
    // A failed load is to log exactly one line, which names the file, and to add no entry to the
    // cache.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(cache.getTextureCount(), 1u);

    // Takes a reference of the test's own before the cache drops its entry; the plain pointer in
    // first would not keep the texture alive.
    RefPtr<Texture> kept = first;
    cache.removeTextureForKey(path);
    EXPECT_EQ(cache.getTextureForKey(path), nullptr);
    EXPECT_EQ(kept->getPixelsWide(), 6) << "a texture in use outlives its cache entry";
}

TEST_F(ImageTest, CacheWrapsDecodedImagesUnderAKey) {
    TextureCache& cache = Engine::current().textures();
    const std::vector<uint8_t> png =
        encodePng({2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(12, 1), {}, {}});
    RefPtr<Image> image = newImage();
    ASSERT_TRUE(image->initWithImageData(png.data(), png.size()));
    Texture* texture = cache.addImage(image.get(), "app1.png");
    ASSERT_NE(texture, nullptr);
    // Compares addresses: the texture holds the very Image it was given, not a copy. Adding under
    // the same key again returns the texture already there.
    EXPECT_EQ(texture->getImage(), image.get());
    EXPECT_EQ(cache.addImage(image.get(), "app1.png"), texture);
    EXPECT_EQ(cache.addImage(nullptr, "other"), nullptr);
    cache.removeAllTextures();
    EXPECT_EQ(cache.getTextureCount(), 0u);
}

} // namespace
} // namespace se::test
