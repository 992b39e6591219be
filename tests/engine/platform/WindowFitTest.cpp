#include "se/platform/sdl/WindowFit.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using se::WindowBorders;
using se::WindowBox;

struct FitCase {
    const char* name;
    int width, height;
    WindowBox usable;
    WindowBorders borders;
    WindowBox expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitTest, FitsTheUsableAreaWithItsBorders) {
    const FitCase& c = GetParam();
    const WindowBox box = se::fitWindowToDisplay(c.width, c.height, c.usable, c.borders);
    EXPECT_EQ(box.x, c.expected.x);
    EXPECT_EQ(box.y, c.expected.y);
    EXPECT_EQ(box.width, c.expected.width);
    EXPECT_EQ(box.height, c.expected.height);
    if (c.usable.width <= 0 || c.usable.height <= 0)
        return;
    // Never larger than asked for; the window and its borders inside the usable area.
    EXPECT_LE(box.width, c.width);
    EXPECT_LE(box.height, c.height);
    EXPECT_GE(box.x - c.borders.left, c.usable.x);
    EXPECT_GE(box.y - c.borders.top, c.usable.y);
    EXPECT_LE(box.x + box.width + c.borders.right, c.usable.x + c.usable.width);
    EXPECT_LE(box.y + box.height + c.borders.bottom, c.usable.y + c.usable.height);
}

const FitCase kCases[] = {
    // 1920 × 1080 with a 40-point panel at the bottom and a 30-point title bar: 1010 points of
    // room, so 720 × 1280 becomes 568 × 1010 (the shape kept to a pixel), centred.
    {"FullHdDisplayScalesThePhoneDown", 720, 1280, {0, 0, 1920, 1040}, {0, 30, 0, 0}, {676, 30, 568, 1010}},
    {"FitsAtItsOwnSize", 720, 1280, {0, 0, 2560, 1440}, {1, 30, 1, 1}, {920, 94, 720, 1280}},
    {"ExactlyFitsStaysAsItIs", 720, 1280, {0, 0, 720, 1310}, {0, 30, 0, 0}, {0, 30, 720, 1280}},
    // A narrow display: the width limits.
    {"NarrowDisplayLimitsTheWidth", 1280, 720, {0, 0, 800, 1200}, {0, 0, 0, 0}, {0, 375, 800, 450}},
    // A second display to the right, below a top panel: the box is on it.
    {"SecondDisplayOffset", 720, 1280, {1920, 28, 1280, 996}, {0, 0, 0, 0}, {2280, 28, 560, 996}},
    {"UnknownDisplayKeepsTheSize", 720, 1280, {0, 0, 0, 0}, {0, 30, 0, 0}, {0, 0, 720, 1280}},
};

INSTANTIATE_TEST_SUITE_P(Displays, WindowFitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FitCase>& caseInfo) {
                             return sorvane::test::caseName(caseInfo.param.name);
                         });

} // namespace
