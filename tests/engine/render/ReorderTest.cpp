#include "HeadlessView.h"

#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace se::test {
namespace {

// The renderer merges same-texture sprites across others only where nothing in between overlaps
// them: every scene is drawn twice on a 720 × 1280 frame, in order (reordering off) and
// reordered, and the two pictures must be the same to the byte.
class ReorderTest : public HeadlessView {
protected:
    void SetUp() override {
        startView(720, 1280);
        if (!m_view)
            return;
        // Semi-transparent: where two sprites overlap, their order shows in the blend.
        m_textures = {solidTexture({255, 40, 40, 160}), solidTexture({40, 90, 255, 200}),
                      solidTexture({60, 220, 90, 120})};
    }

    Sprite* sprite(int texture, float x, float y, float w, float h, BlendMode blend = BlendMode::Alpha) {
        Sprite* s = Sprite::createWithTexture(m_textures[size_t(texture)].get());
        s->setScaleX(w / 4);
        s->setScaleY(h / 4);
        s->setPosition(x, y);
        s->setBlendMode(blend);
        return s;
    }

    struct Drawn {
        std::vector<uint8_t> pixels;
        unsigned drawCalls = 0, quads = 0;
    };

    Drawn draw(Scene* scene, bool reorder) {
        m_renderer->setReordering(reorder);
        drawFrame(scene);
        Drawn d;
        d.drawCalls = m_renderer->getStats().drawCalls;
        d.quads = m_renderer->getStats().quads;
        d.pixels.resize(size_t(720) * 1280 * 4);
        EXPECT_TRUE(m_renderer->readPixels(0, 0, 720, 1280, d.pixels.data()));
        return d;
    }

    // Draw calls reordered; the pictures compared (and the scene drawn in order had `inOrder` calls).
    unsigned reorderedCalls(Scene* scene, unsigned* inOrder = nullptr) {
        // Reordered first, into the renderer's fresh buffers.
        const Drawn b = draw(scene, true), a = draw(scene, false);
        EXPECT_EQ(b.quads, a.quads);
        EXPECT_TRUE(a.pixels == b.pixels) << "the reordered picture differs";
        if (inOrder)
            *inOrder = a.drawCalls;
        return b.drawCalls;
    }

    std::vector<RefPtr<Texture>> m_textures;
};

TEST_F(ReorderTest, TwoThousandInterleavedSpritesOfTwoTexturesInFewDrawCalls) {
    Scene* scene = Scene::create();
    for (int i = 0; i < 2000; ++i) // 40 × 50, 16 × 16 each on a grid of 18 × 25.6
        scene->addChild(sprite(i % 2, 9 + 18.f * float(i % 40), 12 + 25.6f * float(i / 40), 16, 16));
    unsigned inOrder = 0;
    EXPECT_LE(reorderedCalls(scene, &inOrder), 4u);
    EXPECT_EQ(inOrder, 2000u);
}

struct OverlapCase {
    const char* name;
    // texture, x, y, w, h (design units = pixels here), blend
    struct S {
        int texture;
        float x, y, w, h;
        BlendMode blend = BlendMode::Alpha;
    };
    std::vector<S> sprites;
    unsigned drawCalls; // reordered
};

void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.name;
}

class ReorderOverlap : public ReorderTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(ReorderOverlap, MergesOnlyWhereNothingInBetweenOverlaps) {
    Scene* scene = Scene::create();
    for (const OverlapCase::S& s : GetParam().sprites)
        scene->addChild(sprite(s.texture, s.x, s.y, s.w, s.h, s.blend));
    EXPECT_EQ(reorderedCalls(scene), GetParam().drawCalls);
}

constexpr BlendMode Add = BlendMode::Additive;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderOverlap,
    ::testing::Values(
        // A, B apart, A: the second A joins the first.
        OverlapCase{"apart", {{0, 100, 100, 80, 80}, {1, 300, 100, 80, 80}, {0, 500, 100, 80, 80}}, 2},
        // B overlaps the second A: it stays after B.
        OverlapCase{
            "laterOverlapsBetween", {{0, 100, 100, 80, 80}, {1, 300, 100, 80, 80}, {0, 340, 120, 80, 80}}, 3},
        // B overlaps the first A only: the second A may still join it.
        OverlapCase{"betweenOverlapsEarlier",
                    {{0, 100, 100, 80, 80}, {1, 140, 120, 80, 80}, {0, 500, 100, 80, 80}},
                    2},
        // Edges that touch count as overlapping.
        OverlapCase{"touching", {{0, 100, 100, 80, 80}, {1, 200, 100, 120, 80}, {0, 280, 100, 40, 80}}, 3},
        // Two As overlapping each other across a B elsewhere: their own order is kept.
        OverlapCase{
            "sameTextureOverlap", {{0, 100, 100, 80, 80}, {1, 500, 500, 80, 80}, {0, 130, 110, 80, 80}}, 2},
        // A blend change is a barrier even where nothing overlaps.
        OverlapCase{
            "blendBarrier", {{0, 100, 100, 80, 80}, {1, 300, 100, 80, 80, Add}, {0, 500, 100, 80, 80}}, 3},
        // A, B, C, A, B, C apart: three runs.
        OverlapCase{"threeTextures",
                    {{0, 100, 100, 60, 60},
                     {1, 200, 100, 60, 60},
                     {2, 300, 100, 60, 60},
                     {0, 400, 100, 60, 60},
                     {1, 500, 100, 60, 60},
                     {2, 600, 100, 60, 60}},
                    3}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ReorderTest, CrowdedSceneOfThreeTexturesKeepsItsPicture) {
    // 600 sprites of three textures, sizes 8–120, many overlapping: a fixed pseudo-random scene.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    Scene* scene = Scene::create();
    for (int i = 0; i < 600; ++i) {
        const float w = float(8 + next(113)), h = float(8 + next(113));
        Sprite* s = sprite(int(next(3)), float(next(720)), float(next(1280)), w, h);
        s->setRotation(float(next(4)) * 15);
        scene->addChild(s);
    }
    unsigned inOrder = 0;
    const unsigned reordered = reorderedCalls(scene, &inOrder);
    EXPECT_LT(reordered, inOrder); // some merged, where nothing overlapped
}

} // namespace
} // namespace se::test
