/*
 * Draws scenes and raw quads through GLRenderer into a headless 90 × 160 view and reads the result
 * back as pixels, draw-call and quad counts, or live texture names. Some tests build nodes and go
 * through drawFrame, which applies the design-to-framebuffer transform; others call the renderer
 * directly between beginFrame and endFrame, in framebuffer pixels. Positions checked with
 * designPixel are therefore in design units and those checked with pixel are not. The texture
 * tests also change image data between frames or drop the whole GL context, to pin down when
 * pixels are uploaded again.
 */
#include "HeadlessView.h"

#include "se/render/gl/GLTextures.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

#include <vector>

namespace se::test {
namespace {

constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};

// 90 × 160 pixels show the 720 × 1280 design area at 1/8.
class GLRendererTest : public HeadlessView {
protected:
    void SetUp() override { startView(90, 160); }

    // The children are added in the order given with no z of their own, so a later one covers an
    // earlier one; a background goes first.
    Scene* sceneWith(std::initializer_list<Node*> children) {
        Scene* scene = Scene::create();
        for (Node* child : children)
            scene->addChild(child);
        return scene;
    }

    // `side` is in design units and the texture is 4 pixels wide, hence the division by 4. The
    // default 400 gives a scale of 100 and a square 50 framebuffer pixels wide, centred on `at`.
    Sprite* spriteOf(Color4B color, Vec2 at, float side = 400) {
        RefPtr<Texture> texture = solidTexture(color);
        Sprite* sprite = Sprite::createWithTexture(texture.get());
        sprite->setScale(side / 4);
        sprite->setPosition(at);
        return sprite;
    }

    // Corners run bottom-left, bottom-right, top-left, top-right, with y pointing up. The second
    // texture coordinate is 1 at the bottom and 0 at the top, the reverse of y. Coordinates are
    // framebuffer pixels, as no node transform is applied to them.
    Quad quadAt(float x, float y, float w, float h, Color4B c = kWhite) {
        return {{{x, y}, c, 0, 1}, {{x + w, y}, c, 1, 1}, {{x, y + h}, c, 0, 0}, {{x + w, y + h}, c, 1, 0}};
    }

    // One frame on a black target: one quad of one texture, alpha blended.
    void drawQuad(Texture* texture, const Quad& quad) {
        m_renderer->setTargetSize(90, 160);
        m_renderer->beginFrame({0, 0, 0, 255});
        m_renderer->addQuads(texture, &quad, 1, BlendMode::Alpha);
        m_renderer->endFrame();
    }

    // The GL context goes with everything in it, as when the surface is destroyed.
    void loseContext() {
        // Same order as TearDown: the renderer goes while the view it draws into still exists.
        // m_renderer and m_view are null afterwards, so startView has to run before anything is
        // drawn or read. Draining the pool may also free nodes made earlier, so pointers to them
        // must not be used again.
        m_renderer.reset();
        Director::reset();
        m_view.reset();
        AutoreleasePool::current().drain();
    }
};

TEST_F(GLRendererTest, ColourLayerFillsTheDesignAreaWithItsColour) {
    // The probes lie one pixel in from two opposite corners and at the centre, so a layer of the
    // wrong size or offset leaves one of them black.
    drawFrame(sceneWith({LayerColor::create({200, 30, 60, 255})}));
    for (auto [x, y] : {std::pair{1, 1}, {45, 80}, {88, 158}})
        EXPECT_EQ(pixel(x, y), (Color4B{200, 30, 60, 255})) << x << "," << y;
}

// The two alphas multiply: 128 and 128 of 255 give about 64, a quarter, so white's green and blue
// fall from 255 to about 191 while red stays at 255. With one of them at 255, the other alone
// decides: 255 - 128 = 127.
struct OpacityCase {
    uint8_t opacity;
    uint8_t textureAlpha;
    Color4B expected; // red over white
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SpriteOpacity : public GLRendererTest, public ::testing::WithParamInterface<OpacityCase> {};

TEST_P(SpriteOpacity, BlendsStraightAlphaOverTheBackground) {
    const OpacityCase& c = GetParam();
    Sprite* sprite = spriteOf({255, 0, 0, c.textureAlpha}, {360, 640});
    sprite->setOpacity(c.opacity);
    drawFrame(sceneWith({LayerColor::create(kWhite), sprite}));
    // Rounding in the blend may differ between GL drivers, so this compares within the tolerance
    // of near.
    EXPECT_TRUE(near(designPixel(360, 640), c.expected)) << ::testing::PrintToString(designPixel(360, 640));
    // The sprite covers 160 to 560 across and 440 to 840 up, so this point shows the white layer
    // untouched.
    EXPECT_EQ(designPixel(40, 40), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpriteOpacity,
                         ::testing::Values(OpacityCase{255, 255, {255, 0, 0, 255}},
                                           OpacityCase{128, 255, {255, 127, 127, 255}},
                                           OpacityCase{255, 128, {255, 127, 127, 255}},
                                           OpacityCase{128, 128, {255, 191, 191, 255}},
                                           OpacityCase{0, 255, {255, 255, 255, 255}}),
                         [](const auto& caseInfo) {
                             return "opacity" + std::to_string(caseInfo.param.opacity) + "_alpha" +
                                    std::to_string(caseInfo.param.textureAlpha);
                         });

struct ZCase {
    int redZ, blueZ;
    bool redAddedFirst;
    Color4B expected;
};

class ZOrder : public GLRendererTest, public ::testing::WithParamInterface<ZCase> {};

TEST_P(ZOrder, TheHigherOrLaterSiblingCovers) {
    const ZCase& c = GetParam();
    // Red covers 100 to 500 across and 400 to 800 up, blue 220 to 620 and 480 to 880. They overlap
    // around (360, 640), and each keeps a corner of its own for the two single-colour probes.
    Sprite* red = spriteOf(kRed, {300, 600});
    Sprite* blue = spriteOf(kBlue, {420, 680});
    Scene* scene = Scene::create();
    if (c.redAddedFirst) {
        scene->addChild(red, c.redZ);
        scene->addChild(blue, c.blueZ);
    } else {
        scene->addChild(blue, c.blueZ);
        scene->addChild(red, c.redZ);
    }
    drawFrame(scene);
    EXPECT_EQ(designPixel(360, 640), c.expected); // inside both
    EXPECT_EQ(designPixel(150, 450), kRed);       // red only
    EXPECT_EQ(designPixel(570, 850), kBlue);      // blue only
}

// With equal z the sprite added later wins. In the four cases with different z the winner is the
// one added first, so a renderer that went by order of adding alone would fail them.
INSTANTIATE_TEST_SUITE_P(Cases, ZOrder,
                         ::testing::Values(ZCase{0, 0, true, kBlue}, ZCase{0, 0, false, kRed},
                                           ZCase{1, 0, true, kRed}, ZCase{0, 1, false, kBlue},
                                           ZCase{-1, 0, false, kBlue}, ZCase{5, -5, true, kRed}),
                         [](const auto& caseInfo) {
                             // Test names in GoogleTest may hold letters, digits and underscores,
                             // so a minus sign has to be spelled out: 5 and -5 become
                             // red5_blueminus5_redFirst.
                             const auto z = [](int v) {
                                 return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v);
                             };
                             return "red" + z(caseInfo.param.redZ) + "_blue" + z(caseInfo.param.blueZ) +
                                    (caseInfo.param.redAddedFirst ? "_redFirst" : "_blueFirst");
                         });

TEST_F(GLRendererTest, TwoThousandSpritesOfOneTextureAreOneDrawCall) {
    RefPtr<Texture> texture = solidTexture(kRed);
    Scene* scene = Scene::create();
    for (int i = 0; i < 2000; ++i) {
        Sprite* s = Sprite::createWithTexture(texture.get());
        // Fifty to a row and forty rows: i / 50 is an integer division that gives the row. The
        // last sprite lands at (696, 1180), still inside the 720 × 1280 design area.
        s->setPosition(float(i % 50) * 14 + 10, float(i / 50) * 30 + 10);
        scene->addChild(s);
    }
    drawFrame(scene);
    // A bound rather than an exact count: a run longer than kMaxQuadsPerBatch takes more than one
    // call even when the texture never changes.
    EXPECT_LE(m_renderer->getStats().drawCalls, 2u);
    EXPECT_EQ(m_renderer->getStats().quads, 2000u);
}

// `textures` and `blends` run in parallel, one entry per quad, so both need the same length.
struct BatchCase {
    const char* name;
    std::vector<int> textures; // index into three textures, -1 for solid colour
    std::vector<BlendMode> blends;
    unsigned drawCalls;
};

class Batching : public GLRendererTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(Batching, BreaksOnlyWhereTextureOrBlendChanges) {
    const BatchCase& c = GetParam();
    RefPtr<Texture> textures[] = {solidTexture(kRed), solidTexture(kBlue), solidTexture(kWhite)};
    m_renderer->setTargetSize(90, 160);
    m_renderer->beginFrame({0, 0, 0, 255});
    for (size_t i = 0; i < c.textures.size(); ++i) {
        // The quads stand side by side, one pixel each, and do not overlap. The expected counts
        // still follow the order of adding, so quads are not regrouped by texture.
        const Quad q = quadAt(float(i), 0, 1, 1);
        m_renderer->addQuads(c.textures[i] < 0 ? nullptr : textures[c.textures[i]].get(), &q, 1, c.blends[i]);
    }
    m_renderer->endFrame();
    EXPECT_EQ(m_renderer->getStats().drawCalls, c.drawCalls);
    EXPECT_EQ(m_renderer->getStats().quads, c.textures.size());
}

constexpr BlendMode A = BlendMode::Alpha, Add = BlendMode::Additive, Op = BlendMode::Opaque;

// A call ends where the next quad differs from the one before. "switches" splits into 0 0, 1 1 and
// 0, which is three: the last quad does not rejoin the first two. Solid colour counts as a texture
// of its own, so -1, 2, -1 is three as well.
INSTANTIATE_TEST_SUITE_P(Cases, Batching,
                         ::testing::Values(BatchCase{"same", {0, 0, 0, 0}, {A, A, A, A}, 1},
                                           BatchCase{"switches", {0, 0, 1, 1, 0}, {A, A, A, A, A}, 3},
                                           BatchCase{"solid", {-1, -1, -1}, {A, A, A}, 1},
                                           BatchCase{"solidThenTexture", {-1, 2, -1}, {A, A, A}, 3},
                                           BatchCase{"blend", {0, 0, 0, 0}, {A, Add, Add, Op}, 3}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(GLRendererTest, StatsStartAfreshEachFrame) {
    const Quad q = quadAt(0, 0, 10, 10);
    for (int frame = 0; frame < 2; ++frame) {
        m_renderer->setTargetSize(90, 160);
        m_renderer->beginFrame({0, 0, 0, 255});
        m_renderer->addQuads(nullptr, &q, 1, BlendMode::Alpha);
        m_renderer->endFrame();
        // Counts carried over from the first frame would make both of these 2 on the second pass.
        EXPECT_EQ(m_renderer->getStats().drawCalls, 1u);
        EXPECT_EQ(m_renderer->getStats().quads, 1u);
    }
}

TEST_F(GLRendererTest, MoreQuadsThanOneBatchHoldAreAllDrawn) {
    const size_t n = GLRenderer::kMaxQuadsPerBatch + 10;
    // One pixel short of the target's width: none is a fill of the whole target (done as a clear).
    std::vector<Quad> quads(n, quadAt(0, 0, 89, 160));
    // The last quad falls in the second batch, on top of the white ones. Red at (5, 5) shows that
    // the remainder was drawn, and after the first batch.
    quads.back() = quadAt(0, 0, 10, 10, kRed);
    m_renderer->setTargetSize(90, 160);
    m_renderer->beginFrame({0, 0, 0, 255});
    m_renderer->addQuads(nullptr, quads.data(), quads.size(), BlendMode::Alpha);
    m_renderer->endFrame();
    EXPECT_EQ(m_renderer->getStats().drawCalls, 2u);
    EXPECT_EQ(m_renderer->getStats().quads, n);
    EXPECT_EQ(pixel(5, 5), kRed);
    EXPECT_EQ(pixel(50, 50), kWhite);
}

TEST_F(GLRendererTest, NestedClipsIntersectAndPopRestores) {
    const Quad full = quadAt(0, 0, 90, 160);
    m_renderer->setTargetSize(90, 160);
    m_renderer->beginFrame({0, 0, 0, 255});
    // The outer clip spans 10 to 60 on both axes and the inner 30 to 80, so together they leave 30
    // to 60. The inner one can narrow the outer but not reach past it, which is why (70, 70) has
    // to stay black.
    m_renderer->pushClip(Rect(10, 10, 50, 50));
    m_renderer->pushClip(Rect(30, 30, 50, 50));
    m_renderer->addQuads(nullptr, &full, 1, BlendMode::Alpha);
    m_renderer->popClip();
    // Red goes over the white square and the rest of the outer clip, so (45, 45) ends up red. Red
    // at (15, 15), outside the inner clip, is what shows that the pop brought the outer one back.
    const Quad red = quadAt(0, 0, 90, 160, kRed);
    m_renderer->addQuads(nullptr, &red, 1, BlendMode::Alpha); // clipped by the outer rectangle only
    m_renderer->popClip();
    const Quad blue = quadAt(80, 150, 10, 10, kBlue);
    m_renderer->addQuads(nullptr, &blue, 1, BlendMode::Alpha); // no clip left
    m_renderer->endFrame();
    struct Probe {
        int x, y;
        Color4B expected;
    };
    for (const Probe& p : {Probe{5, 5, {0, 0, 0, 255}}, Probe{15, 15, kRed}, Probe{45, 45, kRed},
                           Probe{70, 70, {0, 0, 0, 255}}, Probe{85, 155, kBlue}})
        EXPECT_EQ(pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST_F(GLRendererTest, InnerClipShowsTheIntersection) {
    const Quad full = quadAt(0, 0, 90, 160);
    m_renderer->setTargetSize(90, 160);
    m_renderer->beginFrame({0, 0, 0, 255});
    m_renderer->pushClip(Rect(10, 10, 50, 50));
    m_renderer->pushClip(Rect(30, 30, 50, 50));
    m_renderer->addQuads(nullptr, &full, 1, BlendMode::Alpha);
    m_renderer->popClip();
    m_renderer->popClip();
    m_renderer->endFrame();
    // White shows at a point inside both clips; (20, 20) is in the outer one alone and (65, 65) in
    // the inner one alone, and both keep the clear colour.
    EXPECT_EQ(pixel(45, 45), kWhite);
    EXPECT_EQ(pixel(20, 20), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(pixel(65, 65), (Color4B{0, 0, 0, 255}));
}

TEST_F(GLRendererTest, ColourMaskKeepsMaskedChannels) {
    const Quad full = quadAt(0, 0, 90, 160);
    m_renderer->setTargetSize(90, 160);
    m_renderer->beginFrame({0, 0, 0, 255});
    // Red and blue writes are off, so the white quad adds just green to the black target. The mask
    // is set back before endFrame, so the quad must be drawn with the mask in force when it was
    // added, not the one at the end of the frame.
    m_renderer->setColorMask(false, true, false, true);
    m_renderer->addQuads(nullptr, &full, 1, BlendMode::Alpha);
    m_renderer->setColorMask(true, true, true, true);
    m_renderer->endFrame();
    EXPECT_EQ(pixel(45, 80), (Color4B{0, 255, 0, 255}));
}

TEST_F(GLRendererTest, DirtyTextureIsUploadedAgain) {
    RefPtr<Texture> texture = solidTexture(kRed);
    Sprite* sprite = Sprite::createWithTexture(texture.get());
    sprite->setScale(400);
    sprite->setPosition(360, 640);
    Scene* scene = sceneWith({sprite});
    drawFrame(scene);
    EXPECT_EQ(designPixel(360, 640), kRed);

    // Turns red into blue in place: the red byte goes to 0 and the blue one to 255, while green
    // and alpha already fit. Writing through this pointer does not tell the renderer anything;
    // markDirty does.
    uint8_t* p = texture->getImage()->getMutableData();
    for (size_t i = 0; i < texture->getImage()->getDataSize(); i += 4) {
        p[i] = 0;
        p[i + 2] = 255;
    }
    drawFrame(scene);
    EXPECT_EQ(designPixel(360, 640), kRed) << "unchanged generation: the uploaded pixels stay";
    texture->markDirty();
    drawFrame(scene);
    EXPECT_EQ(designPixel(360, 640), kBlue);
}

TEST_F(GLRendererTest, RowsMarkedDirtyAreTheOnlyOnesUploadedAgain) {
    RefPtr<Texture> texture = solidTexture(kRed, 4, 8);
    const Quad full = quadAt(0, 0, 90, 160);
    drawQuad(texture.get(), full);
    uint8_t* p = texture->getImage()->getMutableData();
    for (size_t i = 0; i < texture->getImage()->getDataSize(); i += 4) {
        p[i] = 0;
        p[i + 2] = 255;
    }
    // Every row changed on the CPU side, but only the first half is said to have.
    texture->markRowsDirty(0, 4);
    drawQuad(texture.get(), full);
    // The probes sit in the middle of each half of the target. The test accepts either half as the
    // one that changed, so it does not depend on which way up the image is drawn.
    const Color4B lower = pixel(45, 40), upper = pixel(45, 120);
    EXPECT_NE(lower, upper) << "one half uploaded again, the other kept";
    EXPECT_TRUE((lower == kBlue && upper == kRed) || (lower == kRed && upper == kBlue));
    texture->markDirty();
    drawQuad(texture.get(), full);
    EXPECT_EQ(pixel(45, 40), kBlue);
    EXPECT_EQ(pixel(45, 120), kBlue);
}

TEST_F(GLRendererTest, PageSampledOnlyWhereWrittenSendsItsWrittenRowsAlsoIntoANewContext) {
    // As a glyph page: made blank, then rows written from the top; here every row, so that the
    // whole quad samples only written rows.
    RefPtr<Texture> texture = makeRef<Texture>();
    ASSERT_TRUE(texture->initWithSize(4, 8, {0, 0, 255, 255}));
    texture->setSampledOnlyWhereWritten(true);
    uint8_t* p = texture->getImage()->getMutableData();
    for (size_t i = 0; i < texture->getImage()->getDataSize(); i += 4) {
        p[i] = 255;
        p[i + 2] = 0;
    }
    // First row and count: rows 0 to 2, then 3 to 7. Both ranges are marked before the first draw,
    // so the second must add to the first, not replace it. At 20 pixels a row, the probes at y =
    // 20 and y = 140 fall in different ranges.
    texture->markRowsDirty(0, 3);
    texture->markRowsDirty(3, 5);
    const Quad full = quadAt(0, 0, 90, 160);
    drawQuad(texture.get(), full);
    EXPECT_EQ(pixel(45, 20), kRed);
    EXPECT_EQ(pixel(45, 140), kRed);

    // No row is marked dirty again after this, so the texture has to remember which rows were
    // written beyond their first upload.
    loseContext();
    startView(90, 160);
    drawQuad(texture.get(), full);
    EXPECT_EQ(pixel(45, 20), kRed) << "the written rows go again into the new context";
    EXPECT_EQ(pixel(45, 140), kRed);
}

TEST_F(GLRendererTest, TextureFreesItsNameWhenItGoes) {
    // Compared as a difference, so textures that were alive before this test do not matter.
    const unsigned before = gl::liveTextureCount();
    {
        // The only reference held here: leaving the block lets the texture go while the context is
        // still there to delete its name in.
        RefPtr<Texture> texture = solidTexture(kRed);
        const Quad q = quadAt(0, 0, 10, 10);
        drawQuad(texture.get(), q);
        EXPECT_NE(texture->glName, 0u);
        EXPECT_EQ(gl::liveTextureCount(), before + 1);
    }
    EXPECT_EQ(gl::liveTextureCount(), before);
}

TEST_F(GLRendererTest, TextureOutlivingItsContextIsUploadedIntoTheNext) {
    RefPtr<Texture> texture = solidTexture(kBlue);
    const Quad q = quadAt(0, 0, 90, 160);
    drawQuad(texture.get(), q);
    ASSERT_EQ(pixel(45, 80), kBlue);

    loseContext();
    // The name means nothing outside the context that made it; a kept one would make the next draw
    // skip the upload.
    EXPECT_EQ(texture->glName, 0u);

    startView(90, 160);
    // A texture made in the new context is likely to get the old name; the old one must not alias it.
    RefPtr<Texture> other = solidTexture(kRed);
    const Quad small = quadAt(0, 0, 1, 1);
    // Drawn first so that it gets its name before the old texture does. If the old texture still
    // held its former name, the full quad below could come out red.
    drawQuad(other.get(), small);
    drawQuad(texture.get(), q);
    EXPECT_EQ(pixel(45, 80), kBlue);
}

} // namespace
} // namespace se::test
