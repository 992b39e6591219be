#include "CaseName.h"
#include "HeadlessView.h"

#include "se/render/FrameRecording.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace se::test {
namespace {

constexpr int kW = 720, kH = 1280;

// What a frame draws, step by step, in target pixels: the same steps go straight into the
// renderer or through a recording, so that the pictures can be compared byte for byte.
struct Step {
    enum Kind { Quads, PushClip, PopClip, Mask } kind = Quads;
    int texture = -1; // index into the fixture's textures; -1 solid colour
    std::vector<Quad> quads;
    BlendMode blend = BlendMode::Alpha;
    Rect clip;
    bool mask[4] = {true, true, true, true};
};

Quad corners(Vec2 bl, Vec2 br, Vec2 tl, Vec2 tr, Color4B c) {
    Quad q;
    q.bl = {bl, c, 0, 1};
    q.br = {br, c, 1, 1};
    q.tl = {tl, c, 0, 0};
    q.tr = {tr, c, 1, 0};
    return q;
}

Quad rect(float x, float y, float w, float h, Color4B c = {255, 255, 255, 255}) {
    return corners({x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}, c);
}

Step quads(int texture, std::vector<Quad> q, BlendMode blend = BlendMode::Alpha) {
    Step s;
    s.texture = texture;
    s.quads = std::move(q);
    s.blend = blend;
    return s;
}

Step solid(Quad q) {
    return quads(-1, {q});
}

Step pushClip(float x, float y, float w, float h) {
    Step s;
    s.kind = Step::PushClip;
    s.clip = Rect(x, y, w, h);
    return s;
}

Step popClip() {
    Step s;
    s.kind = Step::PopClip;
    return s;
}

Step mask(bool r, bool g, bool b, bool a) {
    Step s;
    s.kind = Step::Mask;
    s.mask[0] = r;
    s.mask[1] = g;
    s.mask[2] = b;
    s.mask[3] = a;
    return s;
}

// Textures of the cases: 0 opaque, 1 translucent, 2 opaque but for one texel.
enum { kOpaque = 0, kTranslucent = 1, kOneHole = 2 };

RefPtr<Texture> gradientTexture(int w, int h, uint8_t alpha, bool hole) {
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.insert(px.end(), {uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)),
                                 uint8_t((x * y) & 255), alpha});
    if (hole)
        px[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4 + 3] = 0;
    RefPtr<Image> image = makeRef<Image>();
    image->initWithRawData(px.data(), w, h);
    RefPtr<Texture> texture = makeRef<Texture>();
    texture->initWithImage(image.get());
    return texture;
}

class OpaqueDrawTest : public HeadlessView {
protected:
    void SetUp() override {
        startView(kW, kH);
        if (!m_view)
            return;
        m_textures = {gradientTexture(37, 23, 255, false), gradientTexture(37, 23, 150, false),
                      gradientTexture(37, 23, 255, true)};
    }

    // Under every case: translucent and opaque quads, so that any quad drawn wrongly shows.
    std::vector<Step> withBackground(const std::vector<Step>& steps) {
        std::vector<Step> all = {quads(kTranslucent, {rect(0, 0, kW, kH)}),
                                 quads(kOpaque, {rect(50, 900, 300, 200)}),
                                 quads(kTranslucent, {rect(100, 300, 500, 700)})};
        all.insert(all.end(), steps.begin(), steps.end());
        return all;
    }

    void play(const std::vector<Step>& steps, RenderQueue& queue) {
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::Quads:
                queue.addQuads(s.texture < 0 ? nullptr : m_textures[size_t(s.texture)].get(), s.quads.data(),
                               s.quads.size(), s.blend);
                break;
            case Step::PushClip:
                queue.pushClip(s.clip);
                break;
            case Step::PopClip:
                queue.popClip();
                break;
            case Step::Mask:
                queue.setColorMask(s.mask[0], s.mask[1], s.mask[2], s.mask[3]);
                break;
            }
        }
    }

    // The frame drawn (cleared to a colour no case draws), its pixels read back.
    std::vector<uint8_t> picture(const std::function<void(RenderQueue&)>& draw) {
        m_renderer->setTargetSize(kW, kH);
        m_renderer->beginFrame({10, 200, 30, 77});
        draw(*m_renderer);
        m_renderer->endFrame();
        m_stats = m_renderer->getStats();
        std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
        EXPECT_TRUE(m_renderer->readPixels(0, 0, kW, kH, pixels.data()));
        return pixels;
    }

    std::vector<RefPtr<Texture>> m_textures;
    RenderStats m_stats;
};

// The renderer draws opaque quads without blending and an opaque solid fill of the whole target
// as a clear; the picture is the one blending everything gives.
struct RendererCase {
    const char* name;
    std::vector<Step> steps;
    unsigned unblendedQuads; // beyond the background's one opaque quad
    unsigned clearedFills;
};

void PrintTo(const RendererCase& c, std::ostream* os) {
    *os << c.name;
}

class RendererShortcut : public OpaqueDrawTest, public ::testing::WithParamInterface<RendererCase> {};

TEST_P(RendererShortcut, GivesThePictureOfBlendingEverything) {
    const std::vector<Step> steps = withBackground(GetParam().steps);
    m_renderer->setUnblendedOpaque(false);
    m_renderer->setClearingFills(false);
    const std::vector<uint8_t> blended = picture([&](RenderQueue& q) { play(steps, q); });
    EXPECT_EQ(m_stats.unblendedQuads + m_stats.clearedFills, 0u);
    m_renderer->setUnblendedOpaque(true);
    m_renderer->setClearingFills(true);
    const std::vector<uint8_t> shortcut = picture([&](RenderQueue& q) { play(steps, q); });
    EXPECT_TRUE(shortcut == blended) << "the picture differs";
    EXPECT_EQ(m_stats.unblendedQuads, GetParam().unblendedQuads + 1);
    EXPECT_EQ(m_stats.clearedFills, GetParam().clearedFills);
}

const Color4B kPlum{120, 40, 90, 255};

// Three corners on the target's, the top right one pulled to its centre.
const Quad kPulledIn = corners({0, 0}, {kW, 0}, {0, kH}, {kW / 2, kH / 2}, kPlum);

Quad twoColours(Quad q) {
    q.tr.color = {20, 140, 90, 255};
    return q;
}
constexpr BlendMode kAdd = BlendMode::Additive;

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererShortcut,
    ::testing::Values(
        RendererCase{
            "opaqueTexture",
            {quads(kOpaque, {rect(80, 200, 400, 300)}), quads(kTranslucent, {rect(300, 250, 300, 300)})},
            1,
            0},
        RendererCase{
            "vertexAlphaBelowFull", {quads(kOpaque, {rect(80, 200, 400, 300, {255, 255, 255, 250})})}, 0, 0},
        RendererCase{"oneTransparentTexel", {quads(kOneHole, {rect(80, 200, 400, 300)})}, 0, 0},
        RendererCase{"translucentTexture", {quads(kTranslucent, {rect(80, 200, 400, 300)})}, 0, 0},
        RendererCase{"additive", {quads(kOpaque, {rect(80, 200, 400, 300)}, kAdd)}, 0, 0},
        RendererCase{"solidColour", {solid(rect(80, 200, 400, 300, kPlum))}, 1, 0},
        RendererCase{"fillThenMore",
                     {solid(rect(0, 0, kW, kH, kPlum)), quads(kTranslucent, {rect(10, 10, 200, 200)})},
                     0,
                     1},
        RendererCase{"fillBeyondTheEdges", {solid(rect(-40, -3, kW + 90, kH + 3, kPlum))}, 0, 1},
        // The last quad of a group fills; the one before it is dropped with the batch.
        RendererCase{"fillInsideAGroup",
                     {quads(-1, {rect(5, 5, 50, 50, kPlum), rect(0, 0, kW, kH, kPlum),
                                 rect(60, 60, 50, 50, {255, 0, 0, 100})})},
                     0,
                     1},
        RendererCase{"fillShortOfAnEdge", {solid(rect(0, 0, kW, kH - 1, kPlum))}, 1, 0},
        RendererCase{
            "fillUnderAClip", {pushClip(0, 0, kW, 600), solid(rect(0, 0, kW, kH, kPlum)), popClip()}, 1, 0},
        RendererCase{
            "fillWithAlphaMasked",
            {mask(true, true, true, false), solid(rect(0, 0, kW, kH, kPlum)), mask(true, true, true, true)},
            1,
            0},
        RendererCase{"translucentFill", {solid(rect(0, 0, kW, kH, {120, 40, 90, 200}))}, 0, 0},
        RendererCase{"twoColourFill", {solid(twoColours(rect(0, 0, kW, kH, kPlum)))}, 1, 0},
        // A square turned 45 degrees around the target's centre holds all of it, yet is no rectangle.
        RendererCase{
            "turnedFill", {solid(corners({360, -1000}, {1360, 640}, {-640, 640}, {360, 2280}, kPlum))}, 1, 0},
        RendererCase{"cornerPulledIn", {solid(kPulledIn)}, 1, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A frame recording forgets what lies under a quad covering the whole frame opaquely; replayed, it
// gives the picture drawing every step gives.
struct RecordingCase {
    const char* name;
    std::vector<Step> steps;
    size_t quadsKept; // of the recording, the background's three included
    bool covered;
};

void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingCover : public OpaqueDrawTest, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(RecordingCover, ReplaysThePictureOfDrawingEveryStep) {
    const std::vector<Step> steps = withBackground(GetParam().steps);
    const std::vector<uint8_t> direct = picture([&](RenderQueue& q) { play(steps, q); });
    FrameRecording recording;
    recording.begin(kW, kH, {10, 200, 30, 77});
    play(steps, recording);
    EXPECT_EQ(recording.quadCount(), GetParam().quadsKept);
    EXPECT_EQ(recording.isCovered(), GetParam().covered);
    const std::vector<uint8_t> replayed = picture([&](RenderQueue& q) { recording.replay(q); });
    EXPECT_TRUE(replayed == direct) << "the picture differs";
}

const Quad kCover = rect(0, 0, kW, kH);

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingCover,
    ::testing::Values(
        RecordingCase{"nothingCovers", {quads(kOpaque, {rect(0, 0, kW, kH - 1)})}, 4, false},
        // Clips pushed and popped before the cover hide nothing of it.
        RecordingCase{"coverAfterAClippedStrip",
                      {pushClip(0, 100, kW, 200), quads(kTranslucent, {rect(-50, 100, 900, 200)}), popClip(),
                       quads(kOpaque, {kCover}), quads(kTranslucent, {rect(40, 40, 100, 100)})},
                      2,
                      true},
        RecordingCase{"solidCover", {solid(rect(-1, -1, kW + 2, kH + 2, kPlum))}, 1, true},
        RecordingCase{
            "coverInsideAGroup",
            {quads(kOpaque, {rect(5, 5, 50, 50), kCover, rect(60, 60, 50, 50, {255, 255, 255, 90})})},
            2,
            true},
        RecordingCase{
            "coverUnderAClip", {pushClip(0, 0, kW, 600), quads(kOpaque, {kCover}), popClip()}, 4, false},
        // A mask before the cover, set back to every channel, leaves nothing to carry over.
        RecordingCase{"maskSetBeforeTheCover",
                      {mask(false, true, true, true), quads(kTranslucent, {rect(0, 0, 300, 300)}),
                       mask(true, true, true, true), quads(kOpaque, {kCover}), mask(true, false, true, true),
                       quads(kTranslucent, {rect(0, 0, 300, 300)})},
                      2,
                      true},
        RecordingCase{
            "coverWithAlphaMasked", {mask(true, true, true, false), quads(kOpaque, {kCover})}, 4, false},
        RecordingCase{"translucentCover", {quads(kTranslucent, {kCover})}, 4, false},
        RecordingCase{"coverWithAHole", {quads(kOneHole, {kCover})}, 4, false},
        RecordingCase{
            "coverAtVertexAlpha", {quads(kOpaque, {rect(0, 0, kW, kH, {255, 255, 255, 250})})}, 4, false},
        RecordingCase{"additiveCover", {quads(kOpaque, {kCover}, kAdd)}, 4, false},
        RecordingCase{"cornerPulledIn", {solid(kPulledIn)}, 4, false},
        RecordingCase{"opaqueBlendCover", {quads(kTranslucent, {kCover}, BlendMode::Opaque)}, 1, true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// What lies under a cover is not compared: two frames that differ only there are the same frame.
TEST_F(OpaqueDrawTest, FramesDifferingOnlyUnderACoverAreTheSame) {
    auto record = [&](FrameRecording& r, Color4B clear, float under, float over) {
        r.begin(kW, kH, clear);
        play({quads(kTranslucent, {rect(under, 10, 100, 100)}), quads(kOpaque, {kCover}),
              quads(kTranslucent, {rect(over, 10, 100, 100)})},
             r);
    };
    FrameRecording a, b, c;
    record(a, {0, 0, 0, 255}, 10, 10);
    record(b, {255, 0, 0, 255}, 50, 10);
    record(c, {0, 0, 0, 255}, 10, 50);
    EXPECT_TRUE(a.sameAs(b));
    EXPECT_FALSE(a.sameAs(c));
    // The textures under the cover are still held, apart, until the frame lets them go.
    ASSERT_EQ(a.getHiddenTextures().size(), 1u);
    EXPECT_EQ(a.getHiddenTextures()[0].get(), m_textures[kTranslucent].get());
    EXPECT_EQ(a.getTextures().size(), 2u);
    a.releaseTextures();
    EXPECT_TRUE(a.getHiddenTextures().empty());
}

} // namespace
} // namespace se::test
