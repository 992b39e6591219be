// Where a frame differs from the last one drawn, worked out from the two recordings alone.
#include "CaseName.h"
#include "HeadlessView.h"

#include "se/render/FrameDamage.h"
#include "se/render/FrameRecording.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace se::test {
namespace {

constexpr int kSize = 100;

Quad box(float x0, float y0, float x1, float y1, Color4B c = {200, 100, 50, 255}) {
    return {{{x0, y0}, c, 0, 0}, {{x1, y0}, c, 1, 0}, {{x0, y1}, c, 0, 1}, {{x1, y1}, c, 1, 1}};
}

// What the damage of a box drawn at whole-pixel corners is: its pixels and one to spare.
PixelRect around(int x0, int y0, int x1, int y1) {
    return {x0 - 1, y0 - 1, x1 + 1, y1 + 1};
}

struct Textures {
    RefPtr<Texture> a = solidTexture({10, 20, 30, 255});
    RefPtr<Texture> b = solidTexture({90, 20, 30, 128});
};

// Two quads and a clipped one, on grey: what every case starts from and changes.
void screen(FrameRecording& r, Textures& t, Color4B clear = {50, 50, 50, 255}) {
    r.begin(kSize, kSize, clear);
    Quad q = box(10, 10, 20, 20);
    r.addQuads(t.a.get(), &q, 1, BlendMode::Alpha);
    q = box(60, 60, 70, 75);
    r.addQuads(t.b.get(), &q, 1, BlendMode::Alpha);
    r.pushClip(Rect(0, 80, 50, 20));
    q = box(5, 70, 45, 95);
    r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
    r.popClip();
}

struct Case {
    const char* name;
    std::function<void(FrameRecording&, Textures&)> next; // the second frame
    std::vector<PixelRect> areas;                         // in any order
};

const PixelRect kWhole{0, 0, kSize, kSize};

const Case kCases[] = {
    {"the same frame", [](FrameRecording& r, Textures& t) { screen(r, t); }, {}},
    {"a quad moved",
     [](FrameRecording& r, Textures& t) {
         r.begin(kSize, kSize, {50, 50, 50, 255});
         Quad q = box(14, 10, 24, 20);
         r.addQuads(t.a.get(), &q, 1, BlendMode::Alpha);
         q = box(60, 60, 70, 75);
         r.addQuads(t.b.get(), &q, 1, BlendMode::Alpha);
         r.pushClip(Rect(0, 80, 50, 20));
         q = box(5, 70, 45, 95);
         r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
         r.popClip();
     },
     {around(10, 10, 24, 20)}},
    {"a quad faded",
     [](FrameRecording& r, Textures& t) {
         r.begin(kSize, kSize, {50, 50, 50, 255});
         Quad q = box(10, 10, 20, 20);
         r.addQuads(t.a.get(), &q, 1, BlendMode::Alpha);
         q = box(60, 60, 70, 75, {200, 100, 50, 120});
         r.addQuads(t.b.get(), &q, 1, BlendMode::Alpha);
         r.pushClip(Rect(0, 80, 50, 20));
         q = box(5, 70, 45, 95);
         r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
         r.popClip();
     },
     {around(60, 60, 70, 75)}},
    {"a quad appeared on top",
     [](FrameRecording& r, Textures& t) {
         screen(r, t);
         Quad q = box(30, 40, 40, 50);
         r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
     },
     {around(30, 40, 40, 50)}},
    {"a quad went",
     [](FrameRecording& r, Textures& t) {
         r.begin(kSize, kSize, {50, 50, 50, 255});
         Quad q = box(60, 60, 70, 75);
         r.addQuads(t.b.get(), &q, 1, BlendMode::Alpha);
         r.pushClip(Rect(0, 80, 50, 20));
         q = box(5, 70, 45, 95);
         r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
         r.popClip();
     },
     {around(10, 10, 20, 20)}},
    {"new pixels in a texture",
     [](FrameRecording& r, Textures& t) {
         t.a->markDirty();
         screen(r, t);
     },
     {around(10, 10, 20, 20)}},
    {"a clip grew",
     [](FrameRecording& r, Textures& t) {
         r.begin(kSize, kSize, {50, 50, 50, 255});
         Quad q = box(10, 10, 20, 20);
         r.addQuads(t.a.get(), &q, 1, BlendMode::Alpha);
         q = box(60, 60, 70, 75);
         r.addQuads(t.b.get(), &q, 1, BlendMode::Alpha);
         r.pushClip(Rect(0, 75, 50, 25));
         q = box(5, 70, 45, 95);
         r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
         r.popClip();
     },
     // The quad's pixels inside the larger clip, which hold those inside the smaller one.
     {{4, 75, 46, 96}}},
    {"a quad changed outside its clip only",
     [](FrameRecording& r, Textures& t) {
         r.begin(kSize, kSize, {50, 50, 50, 255});
         Quad q = box(10, 10, 20, 20);
         r.addQuads(t.a.get(), &q, 1, BlendMode::Alpha);
         q = box(60, 60, 70, 75);
         r.addQuads(t.b.get(), &q, 1, BlendMode::Alpha);
         r.pushClip(Rect(0, 80, 50, 20));
         q = box(5, 70, 45, 95);
         r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
         q = box(60, 10, 90, 30); // clipped away
         r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
         r.popClip();
     },
     {}},
    {"two quads swapped places in the order",
     [](FrameRecording& r, Textures& t) {
         r.begin(kSize, kSize, {50, 50, 50, 255});
         Quad q = box(60, 60, 70, 75);
         r.addQuads(t.b.get(), &q, 1, BlendMode::Alpha);
         q = box(10, 10, 20, 20);
         r.addQuads(t.a.get(), &q, 1, BlendMode::Alpha);
         r.pushClip(Rect(0, 80, 50, 20));
         q = box(5, 70, 45, 95);
         r.addQuads(nullptr, &q, 1, BlendMode::Alpha);
         r.popClip();
     },
     {around(10, 10, 20, 20), around(60, 60, 70, 75)}},
    {"another clear colour",
     [](FrameRecording& r, Textures& t) {
         screen(r, t, {51, 50, 50, 255});
     },
     {kWhole}},
    {"another frame size",
     [](FrameRecording& r, Textures&) {
         r.begin(kSize, kSize + 1, {50, 50, 50, 255});
     },
     {{0, 0, kSize, kSize + 1}}},
};

class EachDamage : public ::testing::TestWithParam<Case> {};

TEST_P(EachDamage, IsWhereTheFramesDiffer) {
    const Case& c = GetParam();
    Textures textures;
    FrameRecording first, second;
    FrameDamage damage;
    std::vector<PixelRect> areas;
    screen(first, textures);
    damage.compute(first, areas);
    EXPECT_EQ(areas, std::vector<PixelRect>{kWhole}) << "nothing is known before the first frame";
    damage.accept();
    c.next(second, textures);
    damage.compute(second, areas);
    std::vector<PixelRect> expected = c.areas;
    auto order = [](const PixelRect& a, const PixelRect& b) {
        return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
    };
    std::sort(areas.begin(), areas.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    EXPECT_EQ(areas, expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, EachDamage, ::testing::ValuesIn(kCases),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.name); });

// Boxes far apart end up in at most kMaxAreas areas, and every one of them inside one.
TEST(DamageAreas, StayFewAndHoldEveryBox) {
    std::vector<PixelRect> areas, boxes;
    for (int i = 0; i < 20; ++i)
        boxes.push_back({i * 50, (i * 37) % 400, i * 50 + 10, (i * 37) % 400 + 10});
    for (const PixelRect& b : boxes)
        addDamage(areas, b, FrameDamage::kMaxAreas);
    EXPECT_LE(areas.size(), FrameDamage::kMaxAreas);
    for (const PixelRect& b : boxes)
        EXPECT_TRUE(std::any_of(areas.begin(), areas.end(),
                                [&](const PixelRect& a) { return intersect(a, b) == b; }));
    for (size_t i = 0; i < areas.size(); ++i)
        for (size_t j = i + 1; j < areas.size(); ++j)
            EXPECT_FALSE(touches(areas[i], areas[j])) << "areas that touch are one";
}

} // namespace
} // namespace se::test
