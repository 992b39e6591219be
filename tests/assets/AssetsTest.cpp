/*
 * Checks the picture and sound files in the assets folder, and the content server's sample
 * pictures, by loading them through the engine's own file and image code. One list of picture
 * names feeds the decode test and, filtered by suffix, the test that compares normal and pressed
 * buttons; exact sizes come from a second, hand-picked list. GoogleTest builds these lists while
 * registering tests, before any fixture runs, so they hold names and numbers and touch no file.
 * The fixture then points the engine's file search at the assets folder before each test body.
 */
#include "CaseName.h"
#include "se/base/Engine.h"
#include "se/base/RefPtr.h"
#include "se/files/FileUtils.h"
#include "se/image/Image.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kAssets = std::string(SE_SOURCE_DIR) + "/assets/";

// The pattern must hold exactly one %d. It is not always a literal at the snprintf call, so the
// compiler can't check it here. Results over 255 characters are cut off without an error.
std::string fmt(const char* pattern, int n) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}

// Every picture the screens name, with the numbered item patterns expanded.
std::vector<std::string> allImages() {
    // Each name must appear once: the test case names are made from these strings, and GoogleTest
    // refuses two equal names in one suite.
    std::vector<std::string> names = {
        "images/intro.png",
        "images/progress_img.png",
        "images/progress_loading_img.png",
        "images/refresh_img.png",
        "images/main/main_bg.png",
        "images/main/bg.png",
        "images/main/main_notice_btn_n.png",
        "images/main/main_notice_btn_s.png",
        "images/main/main_apps_bg.png",
        "images/main/main_apps_title.png",
        "images/main/main_apps_icon_bg_n.png",
        "images/main/main_apps_icon_bg_s.png",
        "images/main/main_apps_down.png",
        "images/main/main_top_img.png",
        "images/main/main_top_char_img.png",
        "images/notice_image_dialog_close_btn_n.png",
        "images/notice_image_dialog_close_btn_s.png",
        "images/popup_bg.png",
        "images/popup_btn_left_n.png",
        "images/popup_btn_left_s.png",
        "images/popup_btn_right_n.png",
        "images/popup_btn_right_s.png",
        "images/stage/close_btn_n.png",
        "images/stage/close_btn_s.png",
        "images/stage/list_coin_bg.png",
        "images/stage/list_offerwall_btn_n.png",
        "images/stage/list_offerwall_btn_s.png",
        "images/stage/list_lock_blue.png",
        "images/stage/list_lock_red.png",
        "images/stage/list_lock_yellow.png",
        "images/stage/list_lock_pink.png",
        "images/stage/type3/list_type3_info.png",
        "images/stage/type4/list_type4_char_btn_n.png",
        "images/stage/type4/list_type4_char_btn_s.png",
        "images/offer/offer_bg.png",
        "images/offer/offer_close_btn_n.png",
        "images/offer/offer_close_btn_s.png",
        "images/offer/offer_offer_btn_n.png",
        "images/offer/offer_offer_btn_s.png",
        "images/offer/offer_vedio_btn_n.png",
        "images/offer/offer_vedio_btn_s.png",
    };
    for (int category = 1; category <= 4; ++category) {
        names.push_back(fmt("images/main/main_type%d_btn_n.png", category));
        names.push_back(fmt("images/main/main_type%d_btn_s.png", category));
    }
    // Category 3 is left out because it has no numbered items; its one info picture is in the
    // fixed list above.
    for (int category : {1, 2, 4}) {
        const std::string dir = fmt("images/stage/type%d/", category);
        // For category 4 this gives "images/stage/type4/list_type4_", and item 8 then adds
        // "8_btn_n.png", "8_btn_s.png" and "detail_8.png".
        const std::string stem = dir + fmt("list_type%d_", category);
        names.push_back(stem + "info.png");
        names.push_back(stem + "title1.png");
        names.push_back(stem + "title2.png");
        const int items = category == 4 ? 8 : 12;
        for (int n = 1; n <= items; ++n) {
            names.push_back(stem + fmt("%d_btn_n.png", n));
            names.push_back(stem + fmt("%d_btn_s.png", n));
            names.push_back(stem + fmt("detail_%d.png", n));
        }
    }
    return names;
}

// Null means the picture failed to load, so callers assert on the result before they dereference
// it.
se::RefPtr<se::Image> decode(const std::string& name) {
    se::RefPtr<se::Image> image = se::makeRef<se::Image>();
    if (!image->initWithImageFile(name))
        return nullptr;
    return image;
}

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override { se::Engine::current().files().setSearchPath(kAssets); }
};

class ImageAssetTest : public AssetsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ImageAssetTest, ExistsAndDecodes) {
    const std::string& name = GetParam();
    ASSERT_TRUE(se::Engine::current().files().isFileExist(name)) << name;
    auto image = decode(name);
    ASSERT_TRUE(image) << name;
    EXPECT_GT(image->getWidth(), 0);
    EXPECT_GT(image->getHeight(), 0);
    // Four bytes per pixel with no row padding; the luminance sum below steps through the data on
    // that basis. The casts widen before multiplying, so the product isn't computed in int.
    EXPECT_EQ(image->getDataSize(), size_t(image->getWidth()) * size_t(image->getHeight()) * 4);
}

// Every parameter must start with "images/": the prefix is dropped by length, and substr throws if
// the string is shorter than 7 characters.
std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
    return sorvane::test::caseName(std::string_view(info.param).substr(7)); // without "images/"
}

INSTANTIATE_TEST_SUITE_P(Shipped, ImageAssetTest, ::testing::ValuesIn(allImages()), caseName);

// Sizes that the screens' fixed positions rely on.
struct SizeCase {
    std::string name;
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup and shows the picture's name as the parameter
// value instead of raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SizeCase> sizeCases() {
    std::vector<SizeCase> cases = {
        {"images/intro.png", 720, 1280},
        {"images/main/main_bg.png", 720, 1280},
        {"images/main/bg.png", 720, 1280},
        {"images/progress_loading_img.png", 1, 16},
        {"images/main/main_apps_bg.png", 720, 230},
        {"images/main/main_apps_icon_bg_n.png", 143, 190},
        {"images/main/main_apps_icon_bg_s.png", 143, 190},
        {"images/popup_bg.png", 560, 380},
        {"images/popup_btn_left_n.png", 280, 90},
        {"images/popup_btn_right_s.png", 280, 90},
        {"images/offer/offer_bg.png", 600, 420},
        {"images/stage/list_lock_blue.png", 189, 189},
        {"images/stage/list_lock_pink.png", 189, 189},
    };
    // Only the first and last item of each category are measured: 1 and 12 for categories 1 and 2,
    // 1 and 8 for category 4.
    for (int category : {1, 2, 4})
        for (int n : {1, category == 4 ? 8 : 12}) {
            const std::string stem = fmt("images/stage/type%d/", category) + fmt("list_type%d_", category);
            cases.push_back({stem + fmt("%d_btn_n.png", n), 189, 189});
            cases.push_back({stem + fmt("%d_btn_s.png", n), 189, 189});
        }
    return cases;
}

class AssetSizeTest : public AssetsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AssetSizeTest, HasTheSizeTheLayoutExpects) {
    auto image = decode(GetParam().name);
    ASSERT_TRUE(image) << GetParam().name;
    EXPECT_EQ(image->getWidth(), GetParam().width) << GetParam().name;
    EXPECT_EQ(image->getHeight(), GetParam().height) << GetParam().name;
}

// The shared caseName takes string parameters, so SizeCase needs its own lambda to reach the name
// inside.
INSTANTIATE_TEST_SUITE_P(Layout, AssetSizeTest, ::testing::ValuesIn(sizeCases()), [](const auto& caseInfo) {
    return sorvane::test::caseName(std::string_view(caseInfo.param.name).substr(7));
});

// Luminance of the picture laid over white, averaged over all pixels.
double meanLuminanceOverWhite(const se::Image& image) {
    // Reads bytes as red, green, blue, alpha, with colour not yet multiplied by alpha. The weights
    // add up to 1, so the result stays within 0 to 255. A black pixel with alpha 51 has a = 0.2
    // and counts as 0 * 0.2 + 255 * 0.8 = 204; a fully transparent one counts as 255 whatever its
    // colour. The image needs at least one pixel, or the mean is 0/0.
    const uint8_t* p = image.getData();
    const size_t pixels = size_t(image.getWidth()) * size_t(image.getHeight());
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        const double a = p[3] / 255.0;
        const double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        sum += y * a + 255.0 * (1 - a);
    }
    return sum / double(pixels);
}

class PressedVariantTest : public AssetsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PressedVariantTest, PressedLooksDarkerThanNormal) {
    const std::string& normal = GetParam();
    // Drops the six characters of "_n.png", so "images/popup_btn_left_n.png" becomes
    // "images/popup_btn_left_s.png". The parameters must therefore end that way, which
    // normalVariants() ensures.
    const std::string pressed = normal.substr(0, normal.size() - 6) + "_s.png";
    auto n = decode(normal);
    auto s = decode(pressed);
    ASSERT_TRUE(n && s) << normal;
    EXPECT_EQ(n->getWidth(), s->getWidth()) << normal;
    EXPECT_EQ(n->getHeight(), s->getHeight()) << normal;
    // The margin keeps tiny differences from passing: a normal mean of 200 needs a pressed mean
    // below 197. Transparent areas count as white in both means, so wide empty borders shrink the
    // measured difference.
    EXPECT_LT(meanLuminanceOverWhite(*s), meanLuminanceOverWhite(*n) - 3.0) << normal;
}

std::vector<std::string> normalVariants() {
    std::vector<std::string> out;
    // Any "_n.png" name added to allImages() is picked up here, and its "_s.png" partner must then
    // exist too. The size check keeps the unsigned subtraction from wrapping on short names.
    for (const auto& name : allImages())
        if (name.size() > 6 && name.compare(name.size() - 6, 6, "_n.png") == 0)
            out.push_back(name);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Buttons, PressedVariantTest, ::testing::ValuesIn(normalVariants()), caseName);

TEST_F(AssetsTest, EveryItemPictureIsADistinctPicture) {
    std::set<size_t> seen;
    int count = 0;
    for (int category : {1, 2, 4})
        for (int n = 1; n <= (category == 4 ? 8 : 12); ++n) {
            const std::string name = fmt("images/stage/type%d/", category) + fmt("list_type%d_", category) +
                                     fmt("detail_%d.png", n);
            auto image = decode(name);
            ASSERT_TRUE(image) << name;
            // The view borrows the image's memory and is valid only within this pass of the loop;
            // the set keeps just the hash.
            const std::string_view pixels(reinterpret_cast<const char*>(image->getData()),
                                          image->getDataSize());
            // insert() reports false when the hash is already there, so a picture copied under
            // another item's name fails here, even if the file was encoded differently.
            EXPECT_TRUE(seen.insert(std::hash<std::string_view>{}(pixels)).second)
                << name << " repeats a picture";
            ++count;
        }
    // 12 + 12 + 8 items; changing the loop bounds means changing this number as well.
    EXPECT_EQ(count, 32);
}

// A file that can't be read comes back empty, so the callers' size assertions report it before any
// byte is indexed.
std::vector<uint8_t> readAsset(const std::string& name) {
    auto data = se::Engine::current().files().getData(name);
    return data ? *data : std::vector<uint8_t>{};
}

// Does no bounds check: the caller must know that at + 4 bytes exist. Each byte is widened before
// its shift, since a plain byte would be promoted to signed int and could overflow at << 24. The
// bytes 44 AC 00 00 give 0xAC44, or 44100.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

TEST_F(AssetsTest, ClickIsAShortSixteenBitPcmWave) {
    const auto wav = readAsset("sounds/sound_btn_click.wav");
    // The fixed offsets below all lie within a plain 44-byte header, so this must stop the test
    // first; more than 44 bytes also means some sound data follows.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    EXPECT_EQ(std::string(wav.begin() + 12, wav.begin() + 16), "fmt ");
    EXPECT_EQ(wav[20] | wav[21] << 8, 1);  // PCM
    EXPECT_EQ(wav[34] | wav[35] << 8, 16); // bits per sample
    const uint32_t rate = le32(wav, 24);
    const uint32_t blockAlign = wav[32] | wav[33] << 8;
    // Asserted rather than expected, because the length at offset 40 means something only if the
    // data chunk starts right here, with no other chunk in between.
    ASSERT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    const uint32_t frames = le32(wav, 40) / blockAlign;
    EXPECT_GT(frames, 0u);
    // A fifth of a second at most. At 44100 frames per second the limit is 8820 frames, which in
    // 16-bit mono, two bytes a frame, is 17640 bytes of data.
    EXPECT_LE(frames, rate / 5) << "a click, not a tune";
}

TEST_F(AssetsTest, LevelUpIsAnMp3) {
    const auto mp3 = readAsset("sounds/sound_levelup.mp3");
    ASSERT_GT(mp3.size(), 1000u);
    const bool id3 = std::string(mp3.begin(), mp3.begin() + 3) == "ID3";
    // An MP3 without a leading ID3 tag starts with a frame header, whose first eleven bits are all
    // set: 0xFF, then the top three bits of the next byte, as in 0xFB & 0xE0 == 0xE0.
    const bool frameSync = mp3[0] == 0xFF && (mp3[1] & 0xE0) == 0xE0;
    EXPECT_TRUE(id3 || frameSync);
}

// The content server's sample pictures sit beside the app's assets in the repository.
TEST_F(AssetsTest, ServerSamplePicturesDecodeAtTheirDisplaySizes) {
    // These pictures lie outside the folder that SetUp searches, so their path is built from the
    // source root.
    const std::string seed = std::string(SE_SOURCE_DIR) + "/server/seed/images/";
    for (int k = 1; k <= 3; ++k) {
        auto image = decode(seed + fmt("notice%d.png", k));
        ASSERT_TRUE(image) << k;
        EXPECT_EQ(image->getWidth(), 720);
        EXPECT_EQ(image->getHeight(), 1200);
    }
    for (int k = 1; k <= 6; ++k) {
        auto image = decode(seed + fmt("icon%d.png", k));
        ASSERT_TRUE(image) << k;
        EXPECT_EQ(image->getWidth(), 192);
        EXPECT_EQ(image->getHeight(), 192);
    }
}

} // namespace
