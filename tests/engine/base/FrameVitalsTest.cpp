#include "se/core/FrameVitals.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMs = 1000000;

struct TallyCase {
    const char* name;
    std::vector<double> ms; // each frame's total time
    unsigned long slow, frozen;
    double p50, p95, max;
    unsigned long maxFrame;
};

// Nearest-rank percentiles; a frame exactly at a limit is not over it.
const TallyCase kCases[] = {
    {"Empty", {}, 0, 0, 0, 0, 0, 0},
    {"OneFrame", {5}, 0, 0, 5, 5, 5, 1},
    {"AtTheLimitsIsNotOver", {16.7, 700, 10}, 1, 0, 16.7, 700, 700, 2},
    {"SlowAndFrozen", {1, 2, 17, 3, 701, 4, 16.8, 5, 6, 7}, 3, 1, 5, 701, 701, 5},
    {"TwentyFramesP95IsTheNineteenth",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 40, 30},
     4,
     0,
     10,
     30,
     40,
     19},
};

class FrameVitalsTallyTest : public ::testing::TestWithParam<TallyCase> {};

TEST_P(FrameVitalsTallyTest, CountsAndPercentiles) {
    const TallyCase& c = GetParam();
    se::FrameVitals vitals;
    for (double ms : c.ms)
        vitals.addFrame(static_cast<std::int64_t>(ms * kMs), 0, true);
    const se::VitalsTally t = vitals.overall();
    EXPECT_EQ(t.frames, c.ms.size());
    EXPECT_EQ(t.drawn, c.ms.size());
    EXPECT_EQ(t.slow, c.slow);
    EXPECT_EQ(t.frozen, c.frozen);
    EXPECT_NEAR(t.p50Ms, c.p50, 1e-3);
    EXPECT_NEAR(t.p95Ms, c.p95, 1e-3);
    EXPECT_NEAR(t.maxMs, c.max, 1e-3);
    EXPECT_EQ(t.maxFrame, c.maxFrame);
}

INSTANTIATE_TEST_SUITE_P(Tables, FrameVitalsTallyTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Work between frames goes to the next frame, the swap to its own; each frame counts for the
// screen named once it was stepped; the listener sees every frame numbered without gaps.
TEST(FrameVitalsTest, ScreensBetweenWorkAndListener) {
    se::FrameVitals vitals;
    std::string screen = "menu";
    vitals.setScreenNamer([&] { return screen; });
    std::vector<std::pair<unsigned long, std::string>> seen;
    vitals.setFrameListener(
        [&](const se::FrameTiming& t, const std::string& name) { seen.emplace_back(t.frame, name); });

    vitals.addFrame(2 * kMs, 1 * kMs, true); // menu: 3 ms
    vitals.addFrame(1 * kMs, 0, false);      // menu: 1 ms, unchanged
    vitals.addBetweenFrames(15 * kMs);       // a touch builds the next screen
    vitals.addBetweenFrames(-5);             // a clock that went back adds nothing
    screen = "list";
    const se::FrameTiming built = vitals.addFrame(3 * kMs, 1 * kMs, true); // list: 19 ms
    EXPECT_EQ(built.frame, 3u);
    EXPECT_EQ(built.betweenNs, 15 * kMs);
    EXPECT_EQ(built.totalNs(), 19 * kMs);
    vitals.addFrame(4 * kMs, 0, true); // list: 4 ms, nothing carried over
    screen = "menu";
    vitals.addFrame(800 * kMs, 0, true); // back on the menu: frozen
    screen = "";
    vitals.addFrame(1 * kMs, 0, true); // unnamed

    const std::vector<se::VitalsTally> screens = vitals.screens();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0].screen, "menu");
    EXPECT_EQ(screens[0].frames, 3u);
    EXPECT_EQ(screens[0].drawn, 2u);
    EXPECT_EQ(screens[0].slow, 1u);
    EXPECT_EQ(screens[0].frozen, 1u);
    EXPECT_EQ(screens[0].maxFrame, 5u);
    EXPECT_EQ(screens[1].screen, "list");
    EXPECT_EQ(screens[1].frames, 2u);
    EXPECT_EQ(screens[1].slow, 1u);
    EXPECT_NEAR(screens[1].maxMs, 19, 1e-3);
    EXPECT_NEAR(screens[1].p50Ms, 4, 1e-3);
    EXPECT_EQ(screens[2].screen, "app");
    const se::VitalsTally all = vitals.overall();
    EXPECT_EQ(all.frames, 6u);
    EXPECT_EQ(all.drawn, 5u);
    EXPECT_EQ(all.slow, 2u);
    EXPECT_EQ(all.frozen, 1u);
    EXPECT_EQ(all.maxFrame, 5u);
    EXPECT_EQ(vitals.frameCount(), 6u);

    ASSERT_EQ(seen.size(), 6u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].first, i + 1);
    EXPECT_EQ(seen[2].second, "list");

    const std::string json = vitals.toJson();
    EXPECT_NE(json.find("\"overall\":{\"frames\":6,\"drawn\":5,\"slow\":2,\"frozen\":1,"), std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"screen\":\"list\",\"frames\":2,\"drawn\":2,\"slow\":1,\"frozen\":0,"),
              std::string::npos)
        << json;
}

} // namespace
