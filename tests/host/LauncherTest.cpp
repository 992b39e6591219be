/*
 * Runs the built launcher as a child process and judges it from outside, by its exit code, its
 * output and the files it leaves. Each test gets its own temporary folder, where the config, the
 * call log, the screenshot and the captured output live. Runs with the usual host are read back
 * through the JSON call log, which shows the order of calls between app and host. The probe hosts
 * from the test jar instead use the call log path for plain text results of their own. Every run
 * has an outer time bound, so a launcher that hangs fails its test instead of blocking the suite.
 */
#include "se/image/Image.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using sorvane::test::ChildExit;
using sorvane::test::ChildOptions;
using sorvane::test::ChildProcess;

// A launcher that could not be started leaves these defaults, so asserting on exited first covers
// both that case and a killed run.
struct Finished {
    bool exited = false; // false: killed after the bound
    int code = -1;
    std::string output; // stdout and stderr
};

// Runs the launcher with the arguments; waits at most boundSeconds, then kills it.
// This process's environment without a user's VM options and GL threads, plus `environment`.
Finished runLauncher(const fs::path& dir, std::vector<std::string> args, int boundSeconds,
                     const std::vector<std::string>& environment = {}) {
    const fs::path out = dir / "output.txt";
    ChildOptions options;
    options.args = std::move(args);
    // Both variables would change what the launcher decides, so a developer's own settings are
    // taken out first. A test's values are added afterwards, which leaves one entry for each name.
    options.environment = sorvane::test::environmentWithout({"SORVANE_JVM_OPTIONS=", "LP_NUM_THREADS="});
    options.environment->insert(options.environment->end(), environment.begin(), environment.end());
    // The program itself has to be the first argument, ahead of the caller's list that was moved
    // in above.
    options.args.insert(options.args.begin(), SORVANE_LAUNCHER);
    // Output goes to a file rather than a pipe, so a talkative launcher cannot block on a full
    // pipe while this process only waits for it.
    options.stdoutPath = out.string();
    options.stderrToStdout = true;
    ChildProcess launcher(options);
    Finished f;
    if (!launcher.started())
        return f;
    const ChildExit exit = launcher.waitOrKill(std::chrono::seconds(boundSeconds));
    if (exit.code) {
        f.exited = true;
        f.code = *exit.code;
    }
    f.output = sorvane::test::readFile(out);
    return f;
}

// A line that does not parse fails the test without ending it, and the good lines are still
// returned, so later checks can show how far the run came.
std::vector<Json::Value> readCallLog(const fs::path& file) {
    sorvane::test::JsonLines lines = sorvane::test::readJsonLines(file);
    for (const std::string& line : lines.rejected)
        ADD_FAILURE() << "not JSON: " << line;
    return lines.values;
}

// Flattens each record to its direction and method, such as "out JniAndroidInit", so that a whole
// run can be compared as one list.
std::vector<std::string> methods(const std::vector<Json::Value>& log) {
    std::vector<std::string> out;
    for (const Json::Value& v : log)
        out.push_back(v["direction"].asString() + " " + v["method"].asString());
    return out;
}

class LauncherTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes files under an
    // empty path.
    void SetUp() override { ASSERT_FALSE(dir.empty()) << "no temp folder"; }

    // A config whose host refuses the start, so the run needs no content server.
    fs::path writeConfig(const std::string& scenario) {
        // The scenario is pasted in as raw JSON, so callers pass an array such as "[]" and not a
        // plain word. Setting androidInit to false is what makes the host refuse.
        const fs::path config = dir / "config.json";
        std::ofstream(config)
            << R"({"memberId":"launcher-test","version":"3","packageName":"org.sorvane.test",)"
            << R"("writablePath":")" << (dir / "data").string() << R"(/",)"
            << R"("androidInit":false,"scenario":)" << scenario << "}";
        return config;
    }

    // Named after the test; a parameterised one's "/" would make a path.
    static std::string folderName() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return "sorvane-launcher-" + name + "-";
    }
    // Must stay declared before dir, which is a reference into it; members are initialised in
    // declaration order.
    sorvane::test::TempDir temp{folderName()};
    const fs::path& dir = temp.path();
};

TEST_F(LauncherTest, HeadlessRunShowsTheLoadingSceneThenLeavesALogAndAScreenshot) {
    const fs::path config = writeConfig("[]");
    Finished f = runLauncher(dir,
                             {"--headless", "--config", config.string(), "--max-seconds", "1.5", "--call-log",
                              (dir / "calls.jsonl").string(), "--screenshot", (dir / "shot.png").string()},
                             60);
    ASSERT_TRUE(f.exited) << f.output;
    EXPECT_EQ(f.code, 0) << f.output;

    const std::vector<Json::Value> log = readCallLog(dir / "calls.jsonl");
    // The full sequence of a refused start: the host declines JniAndroidInit, and the app answers
    // with an alert. Comparing whole lists also catches an extra or repeated call.
    EXPECT_EQ(methods(log), (std::vector<std::string>{"out JniAndroid_M_Authority", "in NativeJniEngineStart",
                                                      "out JniAndroidInit", "out JniShowAlertDialog"}));
    ASSERT_EQ(log.size(), 4u);
    EXPECT_FALSE(log[2]["result"].asBool());
    // The Korean texts are the title "error" and the buttons "retry" and "quit". The message at
    // index 1 is left unchecked.
    const Json::Value& alert = log[3]["args"];
    ASSERT_EQ(alert.size(), 5u);
    EXPECT_EQ(alert[0].asString(), "오류");
    EXPECT_EQ(alert[2].asString(), "재시도");
    EXPECT_EQ(alert[3].asString(), "종료");
    EXPECT_EQ(alert[4].asInt(), 0);
    // Equal times are allowed, since two calls can fall within the clock's resolution; only going
    // backwards is wrong.
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_LE(log[i - 1]["time"].asDouble(), log[i]["time"].asDouble());

    se::Image shot;
    ASSERT_TRUE(shot.initWithImageFile((dir / "shot.png").string()));
    EXPECT_EQ(shot.getWidth(), 720);
    EXPECT_EQ(shot.getHeight(), 1280);
    // The intro picture covers the screen: the centre is not the clear colour.
    const uint8_t* centre = shot.getData() + (640 * 720 + 360) * 4;
    // The centre pixel starts at byte (640 * 720 + 360) * 4 = 1844640, four bytes to a pixel. The
    // fourth byte is left out of the sum, because an opaque black pixel would pass with it.
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
}

TEST_F(LauncherTest, MaxFramesEndsARunWhoseScreenHoldsStill) {
    // Behind the open failure alert the loading screen holds still: its frames are not drawn
    // again, yet they are frames, and the run ends on the 30th.
    const fs::path config = writeConfig("[]");
    Finished f = runLauncher(dir,
                             {"--headless", "--config", config.string(), "--max-frames", "30", "--call-log",
                              (dir / "calls.jsonl").string()},
                             60);
    ASSERT_TRUE(f.exited) << f.output;
    EXPECT_EQ(f.code, 0) << f.output;
    const std::vector<Json::Value> log = readCallLog(dir / "calls.jsonl");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()["method"].asString(), "JniShowAlertDialog");
    // The alert was logged before frame 30, so the run went on counting frames after the screen
    // had gone still. Without a time limit of its own, the run would otherwise be killed at the
    // outer 60 seconds.
    EXPECT_LT(log.back()["frames"].asInt(), 30);
}

TEST_F(LauncherTest, ExitInTheFailureAlertEndsTheRunWithoutTheHost) {
    // The scripted answer presses cancel at once on the alert with this title, the same one the
    // headless run above receives.
    const fs::path config = writeConfig(R"([{"button":"cancel","afterMs":0,"title":"오류"}])");
    // The run's own bound lies past the outer one: only ending by itself lets the launcher exit.
    Finished f = runLauncher(dir,
                             {"--headless", "--size", "360x640", "--config", config.string(), "--max-seconds",
                              "600", "--call-log", (dir / "calls.jsonl").string()},
                             120);
    ASSERT_TRUE(f.exited) << f.output;
    EXPECT_EQ(f.code, 0) << f.output;
    const std::vector<std::string> calls = methods(readCallLog(dir / "calls.jsonl"));
    ASSERT_FALSE(calls.empty());
    // The press coming in is the last call in the log: the app then ends the run itself and does
    // not ask the host to exit through JniAppExit.
    EXPECT_EQ(calls.back(), "in NativeJniAlertDialogCancel");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "out JniAppExit"), 0);
}

// No config is given, since the probe host drives the run and writes one line per step, ending in
// "ok" when it held. Comparing the whole list also fails on a missing, extra or reordered step.
TEST_F(LauncherTest, GlueServesAnotherHostClassFromAnotherThread) {
    const fs::path results = dir / "probe.txt";
    Finished f = runLauncher(dir,
                             {"--classpath", HOST_TEST_PROBE_JAR, "--host-class",
                              "org.sorvane.test.GlueProbeHost", "--call-log", results.string()},
                             60);
    ASSERT_TRUE(f.exited) << f.output;
    EXPECT_EQ(f.code, 0) << f.output;
    std::ifstream in(results);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "first frame on the GL thread after its frame hook ok", "alert after the declined start ok",
            "scene dump names the loading layer ok", "runOnGLThread runs on the GL thread ok",
            "the task hook follows the task ok", "no frames in the background ok",
            "no point check on pause ok", "one point check per foreground ok",
            "frames again in the foreground, the first drawn ok", "an unchanged screen is not drawn again ok",
            "input reaches the loading scene harmlessly ok", "screenshot of the next frame ok",
            "every frame seen by the hook and the observer ok"}))
        << f.output;
}

// The VM is sized for the host (a small heap, the serial collector), and a user's own options
// come last, so that they win; llvmpipe gets two threads (one on one core) unless the user chose.
struct VmSizing {
    const char* name;
    const char* userOptions;              // SORVANE_JVM_OPTIONS; null: not set
    const char* userGlThreads;            // LP_NUM_THREADS; null: not set
    std::vector<std::string> lastOptions; // the VM's options end with these
    // In bytes: 64LL << 20 is 67108864, the same as -Xmx64m.
    long long maxHeapAtMost;
};

// GoogleTest finds this by overload and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const VmSizing& v, std::ostream* os) {
    *os << v.name;
}

class LauncherVmSizingTest : public LauncherTest, public ::testing::WithParamInterface<VmSizing> {};

TEST_P(LauncherVmSizingTest, TheVmGetsTheOptions) {
    const VmSizing& v = GetParam();
    const fs::path results = dir / "vm.txt";
    std::vector<std::string> environment;
    if (v.userOptions)
        environment.push_back(std::string("SORVANE_JVM_OPTIONS=") + v.userOptions);
    if (v.userGlThreads)
        environment.push_back(std::string("LP_NUM_THREADS=") + v.userGlThreads);
    Finished f = runLauncher(dir,
                             {"--classpath", HOST_TEST_PROBE_JAR, "--host-class",
                              "org.sorvane.test.VmOptionsProbe", "--call-log", results.string()},
                             60, environment);
    ASSERT_TRUE(f.exited) << f.output;
    EXPECT_EQ(f.code, 0) << f.output;
    std::vector<std::string> options;
    // Starts below zero so that a probe that reports no heap line fails the check for a positive
    // size.
    long long maxHeap = -1;
    std::vector<std::string> collectors;
    std::string glThreads;
    std::ifstream in(results);
    for (std::string line; std::getline(in, line);) {
        // The offsets are the prefix lengths with their space: 15 for LP_NUM_THREADS, 8 for
        // maxHeap, 10 for collector. Lines starting with -D are skipped, so property definitions
        // do not disturb the tail compared below; what remains counts as a VM option, in order.
        if (line.rfind("LP_NUM_THREADS ", 0) == 0)
            glThreads = line.substr(15);
        else if (line.rfind("maxHeap ", 0) == 0)
            maxHeap = std::atoll(line.c_str() + 8);
        else if (line.rfind("collector ", 0) == 0)
            collectors.push_back(line.substr(10));
        else if (line.rfind("-D", 0) != 0)
            options.push_back(line);
    }
    // Guards the subtraction below, which would step before the start of the vector if fewer
    // options came back than expected.
    ASSERT_GE(options.size(), v.lastOptions.size()) << f.output;
    EXPECT_EQ(
        std::vector<std::string>(options.end() - static_cast<long>(v.lastOptions.size()), options.end()),
        v.lastOptions);
    // Only bounded from above, because a VM may report somewhat less than its -Xmx.
    EXPECT_GT(maxHeap, 0);
    EXPECT_LE(maxHeap, v.maxHeapAtMost);
    // The serial collector's two generations.
    EXPECT_EQ(collectors, (std::vector<std::string>{"Copy", "MarkSweepCompact"}));
    cpu_set_t cores;
    // Counts the cores this process may run on, not those of the machine. A child inherits that
    // set, so the expected thread count also holds under a CPU restriction.
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    EXPECT_EQ(glThreads, v.userGlThreads ? v.userGlThreads : CPU_COUNT(&cores) > 1 ? "2" : "1");
}

// In the second case the default -Xmx64m comes right before the user's -Xmx40m, and the 40 MiB
// bound shows that the later one took effect. The uneven spaces in the user's text must not
// produce empty options.
INSTANTIATE_TEST_SUITE_P(
    Options, LauncherVmSizingTest,
    ::testing::Values(
        VmSizing{"defaults", nullptr, nullptr, {"-XX:+UseSerialGC", "-Xms8m", "-Xmx64m"}, 64LL << 20},
        VmSizing{
            "user_options_last", " -Xmx40m  -Xss512k ", "3", {"-Xmx64m", "-Xmx40m", "-Xss512k"}, 40LL << 20}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A size that cannot be read ends in exit code 2 with the usage text, without needing a config
// file.
TEST_F(LauncherTest, BadOptionsExitWithUsage) {
    Finished f = runLauncher(dir, {"--size", "big"}, 30);
    ASSERT_TRUE(f.exited);
    EXPECT_EQ(f.code, 2);
    EXPECT_NE(f.output.find("usage: sorvane"), std::string::npos) << f.output;
}

// A mistake in what a user hands the launcher is refused with one line naming the file and the
// key, exit 2, before the app starts: no host call is made, no stack trace is printed.
struct Refused {
    const char* name;
    const char* config; // the config file's text
    bool tourIsAFolder;
    const char* message;
};

void PrintTo(const Refused& r, std::ostream* os) {
    *os << r.name;
}

class LauncherRefusesTest : public LauncherTest, public ::testing::WithParamInterface<Refused> {};

// The 30 second limit matters only if the mistake is wrongly accepted: the run then ends by itself
// inside the outer 60 seconds, and the failure shows as a wrong exit code rather than a kill.
TEST_P(LauncherRefusesTest, BeforeTheAppStartsWithOneLine) {
    const Refused& r = GetParam();
    const fs::path config = dir / "config.json";
    std::ofstream(config) << r.config;
    std::vector<std::string> args = {
        "--headless",    "--config", config.string(), "--call-log", (dir / "calls.jsonl").string(),
        "--max-seconds", "30"};
    if (r.tourIsAFolder) {
        fs::create_directories(dir / "a.tour");
        args.insert(args.end(), {"--tour", (dir / "a.tour").string(), "--out", dir.string()});
    }
    Finished f = runLauncher(dir, args, 60);
    ASSERT_TRUE(f.exited) << f.output;
    EXPECT_EQ(f.code, 2) << f.output;
    EXPECT_NE(f.output.find(r.message), std::string::npos) << f.output;
    // A Java stack trace would show the word "Exception" and frame lines beginning with a tab and
    // "at", so both are ruled out of the output.
    EXPECT_EQ(f.output.find("Exception"), std::string::npos) << f.output;
    EXPECT_EQ(f.output.find("\tat "), std::string::npos) << f.output;
    EXPECT_EQ(sorvane::test::readFile(dir / "calls.jsonl"), "") << "the app started";
}

// A scenario given as text is taken as a file name, unlike the arrays used in the tests above, so
// a missing file is a mistake of its own. The tour case has a config without mistakes, which
// leaves the folder as the only thing to refuse.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, LauncherRefusesTest,
    ::testing::Values(
        Refused{"TruncatedConfig", R"({"memberId": "m", "offer": {"coins": 5)", false,
                "is not valid JSON (line 1"},
        Refused{"BadBaseUrl", R"({"baseUrl": "htp:/127.0.0.1:18080"})", false,
                "baseUrl must be a plain-HTTP URL"},
        Refused{"MemberIdNotAText", R"({"memberId": 5})", false, "[host] config refused: config file "},
        Refused{"OfferNotAnObject", R"({"offer": 30})", false, "offer must be an object"},
        Refused{"ScenarioFileMissing", R"({"scenario": "no-such-scenario.json"})", false, "does not exist"},
        Refused{"TourIsAFolder", R"({"androidInit": false})", true, "is a folder, not a tour file"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
