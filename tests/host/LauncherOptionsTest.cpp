#include "LauncherOptions.h"
#include "CaseName.h"

#include <gtest/gtest.h>

namespace {

TEST(LauncherOptions, DefaultsFollowTheDisplay) {
    ParsedOptions withDisplay = parseLauncherOptions({}, true);
    ASSERT_TRUE(withDisplay.options);
    EXPECT_FALSE(withDisplay.options->headless);
    EXPECT_EQ(withDisplay.options->width, 720);
    EXPECT_EQ(withDisplay.options->height, 1280);
    EXPECT_EQ(withDisplay.options->hostClass, "org.sorvane.app.AppActivity");
    EXPECT_EQ(withDisplay.options->maxSeconds, 0);

    ParsedOptions without = parseLauncherOptions({}, false);
    ASSERT_TRUE(without.options);
    EXPECT_TRUE(without.options->headless);
}

TEST(LauncherOptions, ReadsEveryOption) {
    ParsedOptions p = parseLauncherOptions(
        {"--headless", "--size",       "1080x1920",        "--config",      "c.json",   "--classpath",
         "a.jar",      "--host-class", "org.example.Host", "--max-seconds", "2.5",      "--max-frames",
         "30",         "--call-log",   "calls.jsonl",      "--screenshot",  "shot.png", "--uncapped",
         "--timing",   "--library",    "lib.so",           "--tour",        "a.tour",   "--out",
         "shots"},
        true);
    ASSERT_TRUE(p.options) << p.error;
    const LauncherOptions& o = *p.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.width, 1080);
    EXPECT_EQ(o.height, 1920);
    EXPECT_EQ(o.config, "c.json");
    EXPECT_EQ(o.classPath, "a.jar");
    EXPECT_EQ(o.hostClass, "org.example.Host");
    EXPECT_DOUBLE_EQ(o.maxSeconds, 2.5);
    EXPECT_EQ(o.maxFrames, 30);
    EXPECT_EQ(o.callLog, "calls.jsonl");
    EXPECT_EQ(o.screenshot, "shot.png");
    EXPECT_TRUE(o.uncapped);
    EXPECT_TRUE(o.timing);
    EXPECT_EQ(o.library, "lib.so");
    EXPECT_EQ(o.tour, "a.tour");
    EXPECT_EQ(o.out, "shots");
}

struct BadCase {
    std::vector<std::string> args;
    const char* errorPart;
};

class LauncherBadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(LauncherBadOptions, AreRefusedWithAReason) {
    ParsedOptions p = parseLauncherOptions(GetParam().args, false);
    EXPECT_FALSE(p.options);
    EXPECT_NE(p.error.find(GetParam().errorPart), std::string::npos) << p.error;
}

INSTANTIATE_TEST_SUITE_P(
    Args, LauncherBadOptions,
    ::testing::Values(BadCase{{"--size", "720"}, "WxH"}, BadCase{{"--size", "0x10"}, "WxH"},
                      BadCase{{"--size", "720x1280x3"}, "WxH"}, BadCase{{"--size", "-5x10"}, "WxH"},
                      BadCase{{"--size"}, "needs a value"},
                      BadCase{{"--max-seconds", "soon"}, "non-negative"},
                      BadCase{{"--max-seconds", "-1"}, "non-negative"},
                      BadCase{{"--config"}, "needs a value"}, BadCase{{"--fast"}, "unknown"}),
    [](const auto& caseInfo) {
        std::string line;
        for (const std::string& arg : caseInfo.param.args)
            line += (line.empty() ? "" : " ") + arg;
        return sorvane::test::caseName(line);
    });

TEST(LauncherOptions, HelpIsNotAnError) {
    ParsedOptions p = parseLauncherOptions({"--help"}, true);
    EXPECT_TRUE(p.help);
    EXPECT_TRUE(p.error.empty());
}

} // namespace
