// Where a frame differs from the last one drawn, worked out from the two recordings alone.
#include "CaseName.h"
#include "HeadlessView.h"

#include "se/render/FrameDamage.h"
#include "se/render/FrameRecording.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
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

// One quad of a screen: with one of the textures (none: plain colour), inside the screen's clip
// or not.
struct Part {
    Quad quad;
    RefPtr<Texture> Textures::*texture = nullptr;
    bool clipped = false;
};

// Two quads and a clipped one, on grey: what every case starts from and changes.
struct Screen {
    int height = kSize;
    Color4B clear{50, 50, 50, 255};
    Rect clip{0, 80, 50, 20};
    std::vector<Part> parts{{box(10, 10, 20, 20), &Textures::a},
                            {box(60, 60, 70, 75), &Textures::b},
                            {box(5, 70, 45, 95), nullptr, true}};
    bool newPixelsInA = false; // texture a was written into since the frame before
};

// The parts in order, a run of clipped ones inside one clip.
void record(FrameRecording& r, Textures& t, const Screen& s) {
    if (s.newPixelsInA)
        t.a->markDirty();
    r.begin(kSize, s.height, s.clear);
    bool inClip = false;
    for (const Part& p : s.parts) {
        if (p.clipped != inClip) {
            if (p.clipped)
                r.pushClip(s.clip);
            else
                r.popClip();
            inClip = p.clipped;
        }
        r.addQuads(p.texture ? (t.*p.texture).get() : nullptr, &p.quad, 1, BlendMode::Alpha);
    }
    if (inClip)
        r.popClip();
}

struct Case {
    const char* name;
    std::function<void(Screen&)> change; // what the second frame changes
    std::vector<PixelRect> areas;        // in any order
};

const PixelRect kWhole{0, 0, kSize, kSize};

const Case kCases[] = {
    {"the same frame", [](Screen&) {}, {}},
    {"a quad moved", [](Screen& s) { s.parts[0].quad = box(14, 10, 24, 20); }, {around(10, 10, 24, 20)}},
    {"a quad faded",
     [](Screen& s) {
         s.parts[1].quad = box(60, 60, 70, 75, {200, 100, 50, 120});
     },
     {around(60, 60, 70, 75)}},
    {"a quad appeared on top",
     [](Screen& s) { s.parts.push_back({box(30, 40, 40, 50)}); },
     {around(30, 40, 40, 50)}},
    {"a quad went", [](Screen& s) { s.parts.erase(s.parts.begin()); }, {around(10, 10, 20, 20)}},
    {"new pixels in a texture", [](Screen& s) { s.newPixelsInA = true; }, {around(10, 10, 20, 20)}},
    // The quad's pixels inside the larger clip, which hold those inside the smaller one.
    {"a clip grew", [](Screen& s) { s.clip = Rect(0, 75, 50, 25); }, {{4, 75, 46, 96}}},
    {"a quad changed outside its clip only",
     [](Screen& s) {
         s.parts.push_back({box(60, 10, 90, 30), nullptr, true});
     }, // clipped away
     {}},
    {"two quads swapped places in the order",
     [](Screen& s) { std::swap(s.parts[0], s.parts[1]); },
     {around(10, 10, 20, 20), around(60, 60, 70, 75)}},
    {"another clear colour",
     [](Screen& s) {
         s.clear = {51, 50, 50, 255};
     },
     {kWhole}},
    {"another frame size", [](Screen& s) { s.height = kSize + 1; }, {{0, 0, kSize, kSize + 1}}},
};

class EachDamage : public ::testing::TestWithParam<Case> {};

TEST_P(EachDamage, IsWhereTheFramesDiffer) {
    const Case& c = GetParam();
    Textures textures;
    FrameRecording first, second;
    FrameDamage damage;
    std::vector<PixelRect> areas;
    Screen screen;
    record(first, textures, screen);
    damage.compute(first, areas);
    EXPECT_EQ(areas, std::vector<PixelRect>{kWhole}) << "nothing is known before the first frame";
    damage.accept();
    c.change(screen);
    record(second, textures, screen);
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
