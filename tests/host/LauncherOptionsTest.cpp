/*
 * Checks the decisions the launcher takes from its command line, its config file and the user's
 * environment, by calling the deciding functions directly. The display, the user's words and the
 * core count are passed in as arguments, so results do not depend on the machine running the
 * tests. Parsing yields either options or an error text, and a config check yields a list of
 * problems beside the values it read. Refusals are matched on fragments of the message, which
 * leaves the rest of the wording free to change. Config cases write a real file into a temporary
 * folder first, since that check takes a path.
 */
#include "LauncherOptions.h"
#include "CaseName.h"
#include "ConfigCheck.h"
#include "GlThreads.h"
#include "JvmOptions.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// The second argument tells the parser whether there is a display; without one, headless becomes
// the default although no option asked for it.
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

// Each value differs from the defaults tested above, and a display is claimed so that headless can
// only come from the flag. Flags without a value (--headless, --uncapped, --timing) stand among
// those with one, so a parser that took the following word as their value would fail here.
TEST(LauncherOptions, ReadsEveryOption) {
    ParsedOptions p = parseLauncherOptions(
        {"--headless", "--size",       "1080x1920",        "--config",      "c.json",   "--classpath",
         "a.jar",      "--host-class", "org.example.Host", "--max-seconds", "2.5",      "--max-frames",
         "30",         "--call-log",   "calls.jsonl",      "--screenshot",  "shot.png", "--uncapped",
         "--timing",   "--library",    "lib.so",           "--tour",        "a.tour",   "--out",
         "shots"},
        true);
    // Stops the test here on a refusal, because the next line dereferences the optional.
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

// The sizes cover one number alone, a zero width ("0x10" is not read as hexadecimal), a third
// number and a negative one. An option that ends the line without its value is refused with a
// different message from one whose value is wrong.
INSTANTIATE_TEST_SUITE_P(
    Args, LauncherBadOptions,
    ::testing::Values(BadCase{{"--size", "720"}, "WxH"}, BadCase{{"--size", "0x10"}, "WxH"},
                      BadCase{{"--size", "720x1280x3"}, "WxH"}, BadCase{{"--size", "-5x10"}, "WxH"},
                      BadCase{{"--size"}, "needs a value"},
                      BadCase{{"--max-seconds", "soon"}, "non-negative"},
                      BadCase{{"--max-seconds", "-1"}, "non-negative"},
                      BadCase{{"--config"}, "needs a value"}, BadCase{{"--fast"}, "unknown"}),
    [](const auto& caseInfo) {
        // Joins the words with spaces, such as "--size 720x1280x3", and lets caseName make a test
        // name of them, since GoogleTest does not accept spaces or dashes there.
        std::string line;
        for (const std::string& arg : caseInfo.param.args)
            line += (line.empty() ? "" : " ") + arg;
        return sorvane::test::caseName(line);
    });

TEST(LauncherOptions, CheckConfigTakesAFile) {
    ParsedOptions p = parseLauncherOptions({"--check-config", "my.json"}, false);
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->checkConfig, "my.json");
    EXPECT_FALSE(parseLauncherOptions({"--check-config"}, false).options);
}

// The config check: what a usable config names, and each mistake refused with the file and the key.
TEST(LauncherConfigCheck, NamesWhatAUsableConfigPointsAt) {
    sorvane::test::TempDir dir("sorvane-config-check-");
    const std::filesystem::path file = dir.path() / "good.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // check opens the file.
    std::ofstream(file)
        << R"({"baseUrl": "http://127.0.0.1:18437/app/", "memberId": "m-1", "offer": {"coins": 5}})";
    const ConfigCheck check = checkConfigFile(file.string());
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // the empty list of a good config.
    ASSERT_TRUE(check.ok()) << check.problems.front();
    EXPECT_EQ(check.host, "127.0.0.1");
    EXPECT_EQ(check.port, 18437);
    EXPECT_EQ(check.path, "/app/");
    EXPECT_EQ(check.memberId, "m-1");
}

// Each case holds a single mistake, and every one of its message parts must appear in the one
// problem reported.
struct BadConfig {
    const char* name;
    const char* text; // nullptr: a folder of that name
    std::vector<const char*> messageParts;
};

class LauncherBadConfig : public ::testing::TestWithParam<BadConfig> {};

TEST_P(LauncherBadConfig, IsRefusedNamingTheFileAndTheKey) {
    sorvane::test::TempDir dir("sorvane-config-check-");
    const std::filesystem::path file = dir.path() / "config.json";
    // A null text puts a folder where the config file should be, so the check meets a path that
    // exists but cannot be read as a file.
    if (GetParam().text)
        std::ofstream(file) << GetParam().text;
    else
        std::filesystem::create_directory(file);
    const ConfigCheck check = checkConfigFile(file.string());
    // One mistake must give one problem, not a string of follow-ups; the assertion also guards the
    // index below.
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_NE(check.problems[0].find(file.string()), std::string::npos) << check.problems[0];
    for (const char* part : GetParam().messageParts)
        EXPECT_NE(check.problems[0].find(part), std::string::npos) << check.problems[0];
}

// 99999 lies past 65535, the highest TCP port. A URL without a port is refused too, rather than
// given a default one. Where a value is quoted among the parts, the message must repeat what the
// user wrote.
INSTANTIATE_TEST_SUITE_P(
    Configs, LauncherBadConfig,
    ::testing::Values(
        BadConfig{"Truncated",
                  R"({"baseUrl": "http://127.0.0.1:18080/", "offer": {)",
                  {"not valid JSON", "line 1"}},
        BadConfig{"NotAnObject", "[1, 2]", {"does not hold a JSON object"}},
        BadConfig{"PortPastTheRange", R"({"baseUrl": "http://127.0.0.1:99999/"})", {"baseUrl", "99999"}},
        BadConfig{"NoScheme", R"({"baseUrl": "htp:/127.0.0.1:18080"})", {"baseUrl", "htp:/127.0.0.1:18080"}},
        BadConfig{"NoPort", R"({"baseUrl": "http://127.0.0.1/"})", {"baseUrl"}},
        BadConfig{"UrlNotAText", R"({"baseUrl": 18080})", {"baseUrl", "18080"}},
        BadConfig{"ShortAlphabet", R"({"base64Alphabet": "abc"})", {"base64Alphabet"}},
        BadConfig{"Folder", nullptr, {"is a folder"}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(LauncherConfigCheck, AMissingFileIsRefused) {
    const ConfigCheck check = checkConfigFile("/nonexistent/sorvane/config.json");
    ASSERT_FALSE(check.ok());
    EXPECT_NE(check.problems[0].find("/nonexistent/sorvane/config.json"), std::string::npos);
}

// Order matters because the VM lets the last -Xmx win: the user's -Xmx128m has to follow the
// default -Xmx64m. Unset, empty and blank texts add nothing, and runs of spaces or tabs separate
// words without leaving empty ones.
TEST(LauncherJvmOptions, TheUsersWordsComeAfterTheDefaults) {
    const std::vector<std::string> defaults = defaultJvmOptions();
    EXPECT_NE(std::find(defaults.begin(), defaults.end(), "-XX:+UseSerialGC"), defaults.end());
    EXPECT_NE(std::find(defaults.begin(), defaults.end(), "-Xmx64m"), defaults.end());
    const struct {
        const char* user;
        std::vector<std::string> added;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {" \t\n", {}},
        {"-Xmx128m", {"-Xmx128m"}},
        {"  -Xmx128m\t-XX:+UseParallelGC -Dx=1 ", {"-Xmx128m", "-XX:+UseParallelGC", "-Dx=1"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected = defaults;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(jvmOptions(c.user), expected) << (c.user ? c.user : "(unset)");
    }
}

// An empty optional means the variable is left as the user set it. Otherwise the count follows the
// cores but stays between 1 and 2: 15 cores give "2", and an unknown count of 0 still gives "1".
TEST(LauncherGlThreads, TwoRasteriserThreadsUnlessTheUserChose) {
    const struct {
        const char* user;
        int cores;
        std::optional<std::string> set;
    } cases[] = {
        {nullptr, 1, "1"}, {nullptr, 2, "2"},       {nullptr, 15, "2"},
        {nullptr, 0, "1"}, {"8", 15, std::nullopt}, {"", 2, std::nullopt}, // set, even if empty: the user's
    };
    for (const auto& c : cases)
        EXPECT_EQ(llvmpipeThreads(c.user, c.cores), c.set) << (c.user ? c.user : "(unset)") << " " << c.cores;
}

// Help is reported through its own field, so a caller must look at it before treating absent
// options as a mistake.
TEST(LauncherOptions, HelpIsNotAnError) {
    ParsedOptions p = parseLauncherOptions({"--help"}, true);
    EXPECT_TRUE(p.help);
    EXPECT_TRUE(p.error.empty());
}

} // namespace
