/*
 * Checks the view decisions that need no window or GL context: which backend is chosen, how a
 * frame size is parsed, what the default options are, and how window points map to design units.
 * Most are tables of cases run through one parameterized test each.
 */
#include "CaseName.h"
#include "se/base/RefPtr.h"
#include "se/platform/ViewOptions.h"
#include "se/render/GLView.h"

#include <gtest/gtest.h>

namespace se {
namespace {

// x11 and wayland are the display names handed to the chooser. Null and the empty string both
// count as no display, one non-empty name is enough for a window, and the headless flag wins over
// both.
struct BackendCase {
    const char* name;
    bool headless;
    const char* x11;
    const char* wayland;
    ViewBackend expected;
};

class Backend : public ::testing::TestWithParam<BackendCase> {};

TEST_P(Backend, HeadlessWhenAskedOrWithoutADisplay) {
    const BackendCase& c = GetParam();
    ViewOptions options;
    options.headless = c.headless;
    EXPECT_EQ(chooseViewBackend(options, c.x11, c.wayland), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Backend,
    ::testing::Values(BackendCase{"noDisplay", false, nullptr, nullptr, ViewBackend::HeadlessEGL},
                      BackendCase{"emptyDisplay", false, "", "", ViewBackend::HeadlessEGL},
                      BackendCase{"x11", false, ":0", nullptr, ViewBackend::SDLWindow},
                      BackendCase{"wayland", false, nullptr, "wayland-0", ViewBackend::SDLWindow},
                      BackendCase{"askedHeadless", true, ":0", "wayland-0", ViewBackend::HeadlessEGL}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct SizeCase {
    const char* text;
    bool valid;
    int width, height;
};

class FrameSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameSize, ParsesWidthByHeight) {
    const SizeCase& c = GetParam();
    const auto parsed = parseFrameSize(c.text);
    // An assert rather than an expect: a valid case that failed to parse would otherwise go on to
    // dereference an empty optional.
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(parsed->width, c.width);
        EXPECT_EQ(parsed->height, c.height);
    }
}

// The whole text has to match: a missing side, a trailing unit, zero, a negative number or an
// oversized side is refused, while the separator may be x or X.
INSTANTIATE_TEST_SUITE_P(Cases, FrameSize,
                         ::testing::Values(SizeCase{"1080x1920", true, 1080, 1920},
                                           SizeCase{"90X160", true, 90, 160}, SizeCase{"720", false, 0, 0},
                                           SizeCase{"x1280", false, 0, 0}, SizeCase{"720x", false, 0, 0},
                                           SizeCase{"0x100", false, 0, 0}, SizeCase{"-5x100", false, 0, 0},
                                           SizeCase{"720x1280px", false, 0, 0},
                                           SizeCase{"99999x100", false, 0, 0}),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.text); });

TEST(ViewDefaults, PortraitPhoneSizeUnlessTold) {
    const ViewOptions options;
    EXPECT_EQ(options.width, 720);
    EXPECT_EQ(options.height, 1280);
    EXPECT_FALSE(options.headless);
    ViewOptions mine;
    mine.width = 90;
    setDefaultViewOptions(mine);
    EXPECT_EQ(getDefaultViewOptions().width, 90);
    // The default options outlive this test, so they are set again from the environment and the
    // width of 90 does not reach later tests.
    setDefaultViewOptions(ViewOptions::fromEnvironment());
}

// A point in the bars is not clamped but maps outside the design area. In tabletInBar, x = (75 -
// 150) / 1.25 = -60. In tallBottomBar the scale is 1 with bars of 160, so y = 1600 - 1500 - 160 =
// -60.
struct ConvertCase {
    const char* name;
    float frameWidth, frameHeight;
    Vec2 window; // top-left origin, y down
    Vec2 design; // bottom-left origin, y up
};

class WindowToDesign : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(WindowToDesign, GoesThroughTheLetterbox) {
    const ConvertCase& c = GetParam();
    RefPtr<GLView> view = makeRef<GLView>();
    view->setFrameSize(c.frameWidth, c.frameHeight);
    view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
    const Vec2 d = view->convertWindowToDesign(c.window);
    EXPECT_NEAR(d.x, c.design.x, 1e-3);
    EXPECT_NEAR(d.y, c.design.y, 1e-3);
    // And back through the drawing transform (framebuffer y up).
    const Vec2 fb = view->getDesignToFramebufferTransform().apply(d);
    // x must come back unchanged, while y is measured from the bottom of the frame: window y 1500
    // of 1600 is framebuffer y 100.
    EXPECT_NEAR(fb.x, c.window.x, 1e-3);
    EXPECT_NEAR(fb.y, c.frameHeight - c.window.y, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowToDesign,
                         ::testing::Values(ConvertCase{"sameSizeTopLeft", 720, 1280, {0, 0}, {0, 1280}},
                                           ConvertCase{"sameSizeCentre", 720, 1280, {360, 640}, {360, 640}},
                                           ConvertCase{"phoneScaled", 1080, 1920, {1080, 1920}, {720, 0}},
                                           // 1200 × 1600: scale 1.25, the design area starts 150 pixels in
                                           ConvertCase{"tabletLeftEdge", 1200, 1600, {150, 0}, {0, 1280}},
                                           ConvertCase{"tabletInBar", 1200, 1600, {75, 800}, {-60, 640}},
                                           ConvertCase{"tallBottomBar", 720, 1600, {360, 1500}, {360, -60}}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace se
