/*
 * Draws sprites into offscreen targets and checks the pixels read back from them. The central
 * pattern gives each of two sprites its own colour channel, so a pixel with both red and green is
 * one that both sprites cover. Other tests draw offscreen in the middle of a frame that has a clip
 * pushed, try reads beyond the target's edges, and save a target to a PNG to check its row order.
 * The fixture owns the sprites, while the targets are used as plain pointers within a test.
 */
#include "HeadlessView.h"

#include "scene/RenderTexture.h"
#include "scene/Sprite.h"

#include <vector>

namespace se::test {
namespace {

// Two 20 × 20 sprites on a 64 × 64 target: a spans x 10..30, b spans x 24..44, both y 22..42.
class RenderTextureTest : public HeadlessView {
protected:
    void SetUp() override { startView(90, 160); }

    Sprite* square(RefPtr<Texture> texture, float x) {
        Sprite* s = Sprite::createWithTexture(texture.get());
        // Sprites come out 20 wide whatever the texture's size: a 4-pixel-wide texture gets scale
        // 5.
        s->setScale(20.f / float(texture->getPixelsWide()));
        s->setPosition(x, 32);
        // Holds the sprite until TearDown, because callers get just the raw pointer.
        m_keep.push_back(s);
        return s;
    }

    // The masked drawing of two sprites, read back before end as a collision test does.
    std::vector<uint8_t> drawMasked(Sprite* a, Sprite* b) {
        RenderTexture* rt = RenderTexture::create(64, 64);
        EXPECT_NE(rt, nullptr);
        // Starts as zeros and is full size even if the target is missing, so at() can index the
        // result and the callers' checks fail without reading out of bounds.
        std::vector<uint8_t> pixels(64 * 64 * 4);
        if (!rt)
            return pixels;
        rt->beginWithClear(0, 0, 0, 0);
        rt->setColorMask(true, false, false, true);
        rt->visit(a);
        // Red is now locked, so b adds green on top of what a left: the overlap reads 255, 255, 0
        // instead of b replacing a.
        rt->setColorMask(false, true, false, true);
        rt->visit(b);
        rt->setColorMask(true, true, true, true);
        EXPECT_TRUE(rt->readPixels(0, 0, 64, 64, pixels.data()));
        rt->end();
        return pixels;
    }

    static Color4B at(const std::vector<uint8_t>& p, int x, int y) {
        // Four bytes a pixel, 64 pixels a row: (15, 32) starts at byte (32 * 64 + 15) * 4 = 8252.
        const size_t i = (size_t(y) * 64 + size_t(x)) * 4;
        return {p[i], p[i + 1], p[i + 2], p[i + 3]};
    }

    std::vector<RefPtr<Sprite>> m_keep;

    void TearDown() override {
        // The sprites and the textures they use are let go before the base class takes the view
        // down.
        m_keep.clear();
        HeadlessView::TearDown();
    }
};

struct ChannelProbe {
    int x, y;
    Color4B expected;
};

TEST_F(RenderTextureTest, ChannelMasksSeparateTheTwoSprites) {
    RefPtr<Texture> white = solidTexture({255, 255, 255, 255});
    // a alone covers x 10..24, both cover 24..30 and b alone 30..44. The probe at (27, 50) is in
    // the shared columns but above both sprites.
    const std::vector<uint8_t> p = drawMasked(square(white, 20), square(white, 34));
    for (const ChannelProbe& probe :
         {ChannelProbe{15, 32, {255, 0, 0, 255}}, ChannelProbe{27, 32, {255, 255, 0, 255}},
          ChannelProbe{40, 32, {0, 255, 0, 255}}, ChannelProbe{5, 5, {0, 0, 0, 0}},
          ChannelProbe{27, 50, {0, 0, 0, 0}}})
        EXPECT_EQ(at(p, probe.x, probe.y), probe.expected) << probe.x << "," << probe.y;
}

// 4 × 4 white with the columns [clearFrom, clearTo) fully transparent.
RefPtr<Texture> halfClear(int clearFrom, int clearTo) {
    RefPtr<Texture> t = solidTexture({255, 255, 255, 255}, 4, 4);
    uint8_t* px = t->getImage()->getMutableData();
    for (int y = 0; y < 4; ++y)
        for (int x = clearFrom; x < clearTo; ++x)
            px[(y * 4 + x) * 4 + 3] = 0;
    t->markDirty();
    return t;
}

TEST_F(RenderTextureTest, OverlapOfTransparentPartsCoversNoPixelTwice) {
    // a: opaque 10..20, clear 20..30; b: clear 18..28, opaque 28..38. Boxes overlap, pixels do not.
    const std::vector<uint8_t> p = drawMasked(square(halfClear(2, 4), 20), square(halfClear(0, 2), 28));
    // Each texel is 10 / 2 = 5 wide here. Even under linear filtering a fades out by x 22.5 and b
    // begins at 25.5, so the soft edges stay apart too.
    int both = 0, redOnly = 0, greenOnly = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Color4B c = at(p, x, y);
            both += c.r && c.g;
            redOnly += c.r && !c.g;
            greenOnly += c.g && !c.r;
        }
    // Zero shared pixels would also hold for an empty picture; the two counts below rule that out.
    EXPECT_EQ(both, 0);
    EXPECT_GT(redOnly, 0);
    EXPECT_GT(greenOnly, 0);
}

TEST_F(RenderTextureTest, DrawingMidFrameLeavesTheFrameTargetAsItWas) {
    m_renderer->setTargetSize(90, 160);
    m_renderer->beginFrame({0, 0, 0, 255});
    const Color4B red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // Corners go bottom left, bottom right, top left, top right, each with position, colour and
    // texture coordinates. This one is queued before the clip, so it fills its half at full
    // height.
    const Quad left{{{0, 0}, red, 0, 1}, {{45, 0}, red, 1, 1}, {{0, 160}, red, 0, 0}, {{45, 160}, red, 1, 0}};
    m_renderer->addQuads(nullptr, &left, 1, BlendMode::Alpha);
    m_renderer->pushClip(Rect(0, 0, 90, 80));

    RenderTexture* rt = RenderTexture::create(64, 64);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 1, 0, 1);
    rt->setColorMask(false, false, true, true);
    rt->visit(square(solidTexture({255, 255, 255, 255}), 32));
    rt->end();

    const Quad right{
        {{45, 0}, blue, 0, 1}, {{90, 0}, blue, 1, 1}, {{45, 160}, blue, 0, 0}, {{90, 160}, blue, 1, 0}};
    // Full height again, but the clip pushed earlier must still cut it at y 80: blue at (70, 40),
    // the black clear at (70, 120).
    m_renderer->addQuads(nullptr, &right, 1, BlendMode::Alpha);
    m_renderer->popClip();
    m_renderer->endFrame();

    EXPECT_EQ(pixel(20, 100), red);
    EXPECT_EQ(pixel(70, 40), blue) << "colour mask restored";
    EXPECT_EQ(pixel(70, 120), (Color4B{0, 0, 0, 255})) << "clip restored";
    uint8_t rtPixel[4];
    ASSERT_TRUE(rt->readPixels(32, 32, 1, 1, rtPixel));
    // The sprite could write just blue and alpha, so the green of the clear stays under it. Pixel
    // (2, 2) lies outside the sprite and keeps the plain clear colour.
    EXPECT_EQ((Color4B{rtPixel[0], rtPixel[1], rtPixel[2], rtPixel[3]}), (Color4B{0, 255, 255, 255}));
    ASSERT_TRUE(rt->readPixels(2, 2, 1, 1, rtPixel));
    EXPECT_EQ((Color4B{rtPixel[0], rtPixel[1], rtPixel[2], rtPixel[3]}), (Color4B{0, 255, 0, 255}));
}

TEST_F(RenderTextureTest, ReadOutsideTheTargetIsRefused) {
    RenderTexture* rt = RenderTexture::create(16, 16);
    ASSERT_NE(rt, nullptr);
    uint8_t buffer[16 * 16 * 4];
    EXPECT_TRUE(rt->readPixels(0, 0, 16, 16, buffer));
    // The buffer is large enough; the refusal is about the target, as 8 + 16 = 24 runs past its 16
    // pixels.
    EXPECT_FALSE(rt->readPixels(8, 8, 16, 16, buffer));
    EXPECT_FALSE(rt->readPixels(-1, 0, 4, 4, buffer));
}

TEST_F(RenderTextureTest, SavesItsPixelsAsAPngWithTheTopRowFirst) {
    RenderTexture* rt = RenderTexture::create(32, 16);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 0, 1, 1);
    Sprite* top = square(solidTexture({255, 0, 0, 255}), 0);
    top->setScaleX(8);
    top->setScaleY(2);
    top->setPosition(16, 12); // 32 × 8 over y 8..16: the upper half
    rt->visit(top);
    rt->end();
    const std::string path = outputPath("render_texture.png");
    ASSERT_TRUE(rt->saveToFile(path));
    RefPtr<Image> image = makeRef<Image>();
    ASSERT_TRUE(image->initWithImageFile(path));
    ASSERT_EQ(image->getWidth(), 32);
    ASSERT_EQ(image->getHeight(), 16);
    const uint8_t* first = image->getData();
    // First pixel of the bottom row, 15 rows of 32 pixels in. The target's y runs upwards, so the
    // red upper half has to come first in the file.
    const uint8_t* last = image->getData() + (15 * 32) * 4;
    EXPECT_EQ((Color4B{first[0], first[1], first[2], first[3]}), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ((Color4B{last[0], last[1], last[2], last[3]}), (Color4B{0, 0, 255, 255}));
}

// A plain TEST with no fixture, so no view is started here before the call.
TEST(RenderTextureWithoutContext, CannotBeCreated) {
    EXPECT_EQ(RenderTexture::create(8, 8), nullptr);
}

} // namespace
} // namespace se::test
