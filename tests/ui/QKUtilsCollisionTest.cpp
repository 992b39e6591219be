#include "HeadlessView.h"

#include "app/ui/QKUtils.h"
#include "se/base/Engine.h"
#include "se/image/TextureCache.h"
#include "se/render/gl/GLTextures.h"
#include "se/scene/Sprite.h"

#include <filesystem>
#include <unistd.h>

namespace {

using se::RefPtr;
using se::Sprite;
using se::Texture;

// 8 × 8 design units on a 720 × 1280 frame: one texel per pixel of the collision target.
class SpriteCollisionTest : public se::test::HeadlessView {
protected:
    void SetUp() override { startView(720, 1280); }

    // 8 × 8 white, with the columns from `clearFrom` on fully transparent.
    static RefPtr<Texture> texture(int clearFrom) {
        RefPtr<Texture> t = se::test::solidTexture({255, 255, 255, 255}, 8, 8);
        uint8_t* px = t->getImage()->getMutableData();
        for (int y = 0; y < 8; ++y)
            for (int x = clearFrom; x < 8; ++x)
                px[(y * 8 + x) * 4 + 3] = 0;
        t->markDirty();
        return t;
    }

    Sprite* sprite(const RefPtr<Texture>& t, float x, float y) {
        Sprite* s = Sprite::createWithTexture(t.get());
        s->setAnchorPoint({0, 0});
        s->setPosition(x, y);
        keep.push_back(s);
        return s;
    }

    // The same picture read from a PNG through the cache, as a screen's sprite gets it, once GL
    // has it: its CPU pixels are gone, so only what GL holds can answer.
    RefPtr<Texture> uploadedFromFile(int clearFrom) {
        const std::string path =
            (std::filesystem::temp_directory_path() /
             ("se-collision-" + std::to_string(::getpid()) + "-" + std::to_string(clearFrom) + ".png"))
                .string();
        files.push_back(path);
        EXPECT_TRUE(texture(clearFrom)->getImage()->saveToFile(path));
        RefPtr<Texture> t = se::Engine::current().textures().addImage(path);
        EXPECT_NE(se::gl::textureNameFor(t.get()), 0u);
        EXPECT_EQ(t->getImage(), nullptr);
        return t;
    }

    void TearDown() override {
        keep.clear();
        se::Engine::current().textures().removeAllTextures();
        HeadlessView::TearDown();
        for (const std::string& file : files)
            std::filesystem::remove(file);
    }

    std::vector<std::string> files;

    std::vector<RefPtr<Sprite>> keep;
};

struct CollisionCase {
    const char* name;
    float bx, by; // b's lower left corner; a's is (100, 100) and its columns 4..7 are clear
    bool boxes;   // the bounding boxes meet
    bool pixels;  // an opaque pixel of each coincides
};
void PrintTo(const CollisionCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteCollisionCases : public SpriteCollisionTest,
                             public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(SpriteCollisionCases, BoxAndPixelTests) {
    const CollisionCase& c = GetParam();
    Sprite* a = sprite(texture(4), 100, 100);
    Sprite* b = sprite(texture(8), c.bx, c.by);
    EXPECT_EQ(QKUtils::areSpritesColliding(a, b, false), c.boxes);
    EXPECT_EQ(QKUtils::areSpritesColliding(a, b, true), c.pixels);
    EXPECT_EQ(QKUtils::areSpritesColliding(b, a, true), c.pixels);
}

TEST_P(SpriteCollisionCases, PixelTestsOfPicturesWithoutTheirCpuCopy) {
    const CollisionCase& c = GetParam();
    Sprite* a = sprite(uploadedFromFile(4), 100, 100);
    Sprite* b = sprite(uploadedFromFile(8), c.bx, c.by);
    EXPECT_EQ(QKUtils::areSpritesColliding(a, b, true), c.pixels);
    EXPECT_EQ(QKUtils::areSpritesColliding(b, a, true), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Placements, SpriteCollisionCases,
                         ::testing::Values(CollisionCase{"apart", 200, 100, false, false},
                                           CollisionCase{"only_over_the_clear_half", 104, 100, true, false},
                                           CollisionCase{"one_shared_opaque_pixel", 103, 107, true, true},
                                           CollisionCase{"wide_overlap", 98, 96, true, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SpriteCollisionTest, SpritesReachingPastTheWindowEdgeStillCollideInside) {
    Sprite* a = sprite(texture(8), -4, -4);
    Sprite* b = sprite(texture(8), 2, 2);
    EXPECT_TRUE(QKUtils::areSpritesColliding(a, b, true));
    Sprite* c = sprite(texture(8), -20, -20);
    Sprite* d = sprite(texture(8), -14, -14);
    // Their overlap lies wholly outside the window: nothing drawn there to compare.
    EXPECT_FALSE(QKUtils::areSpritesColliding(c, d, true));
}

} // namespace
