/*
 * Starts the launcher as a child process on a config written for this run, waits for it to end and
 * works out one boot sample from what it wrote. The call log tells at which frame count the menu
 * was built, the clock file when frames were marked, and the printed output when main() began.
 * Those marks are evaluated only after a zero exit. A launcher that fails, or marks that don't fit
 * together, give a sample with ok false and a reason, followed by the launcher's output.
 */
#include "BootRun.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <json/value.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sorvane::bench {

namespace {

namespace fs = std::filesystem;
using sorvane::test::ChildExit;
using sorvane::test::ChildOptions;
using sorvane::test::ChildProcess;
using sorvane::test::environmentWithout;
using sorvane::test::readFile;
using sorvane::test::readJsonLines;
using sorvane::test::TempDir;
using Clock = ChildProcess::Clock;

// The VM's start-up comes on top of the run's own bound.
constexpr auto kStartAllowance = std::chrono::seconds(30);

// Escapes quotes and backslashes, so that paths and identity strings can be spliced into the
// config text. The newline falls between JSON tokens, where it means nothing.
std::string quoted(const std::string& text) {
    return Json::Value(text).toStyledString(); // a JSON string and a newline
}

// This process's environment without the app's own variables, plus the run's.
std::vector<std::string> childEnvironment(const fs::path& clock) {
    std::vector<std::string> env = environmentWithout({"SORVANE_", "SDL_AUDIODRIVER="});
    // SDL's dummy driver plays into nothing, so a run needs no sound device.
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("SORVANE_BOOT_CLOCK=" + clock.string());
    return env;
}

// Runs the launcher and waits for it within `bound`; its exit code, or -1.
int runLauncher(std::vector<std::string> args, std::vector<std::string> env, const fs::path& output,
                Clock::duration bound, std::string* error) {
    ChildOptions options;
    options.args = std::move(args);
    options.environment = std::move(env);
    options.stdinPath = "/dev/null";
    options.stdoutPath = output.string();
    options.stderrToStdout = true;
    ChildProcess launcher(options);
    if (!launcher.started()) {
        *error = launcher.error();
        return -1;
    }
    const ChildExit exit = launcher.waitOrKill(bound);
    if (!exit.ended) {
        *error = "the launcher did not end in time";
        return -1;
    }
    if (!exit.code) {
        *error = "the launcher ended by a signal";
        return -1;
    }
    // A non-zero exit code leaves *error untouched; runBoot tells that case from the ones above by
    // the empty text.
    return *exit.code;
}

// The first match in log order, or null. The result points into `calls`, so it is good only as
// long as that vector is.
const Json::Value* findCall(const std::vector<Json::Value>& calls, const char* direction,
                            const char* method) {
    for (const Json::Value& call : calls)
        if (call["direction"].asString() == direction && call["method"].asString() == method)
            return &call;
    return nullptr;
}

// main_ns of the launcher's "timing ..." line, or 0.
long long launcherMainNanos(const std::string& output) {
    const std::string key = "timing main_ns=";
    const size_t at = output.find(key);
    // atoll stops at the first non-digit, so whatever follows the number in the output is ignored.
    return at == std::string::npos ? 0 : std::atoll(output.c_str() + at + key.size());
}

// Reads the marks of a finished run into the sample.
void measure(const std::vector<Json::Value>& calls, const std::vector<Json::Value>& clock,
             long long mainNanos, BootSample& sample) {
    const Json::Value* start = findCall(calls, "in", "NativeJniEngineStart");
    const Json::Value* menu = findCall(calls, "out", "JniAdmobInterstitialLoad");
    if (!start || !menu) {
        sample.error = findCall(calls, "out", "JniShowAlertDialog")
                           ? "the boot failed: the failure alert showed"
                           : "no main menu in the call log";
        return;
    }
    // The engine must have started at frame count 1, because sample.frames below takes exactly
    // that one frame off.
    if (!(*start)["frames"].isIntegral() || (*start)["frames"].asInt64() != 1 ||
        !(*menu)["frames"].isIntegral()) {
        sample.error = "the call log carries no frame counts, or the engine started late";
        return;
    }
    // The logged count doesn't yet include the frame that first shows the menu, hence the 1. A
    // logged 4 gives menuFrame 5 and sample.frames 4, for frames 2 to 5.
    const long menuFrame = static_cast<long>((*menu)["frames"].asInt64()) + 1;
    if (clock.empty() || !clock.front()["firstFrameNanos"].isIntegral()) {
        sample.error = "the boot clock wrote nothing";
        return;
    }
    const long long firstFrameNanos = clock.front()["firstFrameNanos"].asInt64();
    // Entry 0 supplied firstFrameNanos, so the marks begin at 1. The first one at or past
    // menuFrame is used, which relies on the file being in frame order.
    for (size_t i = 1; i < clock.size(); ++i) {
        const long frame = static_cast<long>(clock[i]["frames"].asInt64());
        if (frame < menuFrame)
            continue;
        const long long nanos = clock[i]["nanos"].asInt64();
        // With menuFrame 5, an exact mark for frame 5 gives false; an inexact one, or a mark for
        // frame 6, gives true. The sample counts either way.
        sample.lateMark = frame != menuFrame || !clock[i]["exact"].asBool();
        sample.bootMs = static_cast<double>(nanos) / 1e6;
        sample.frames = menuFrame - 1;
        sample.menuCallMs = (*menu)["time"].asDouble() - (*start)["time"].asDouble();
        // nanos is relative to the first frame, so firstFrameNanos is added before main's time is
        // taken off: 900,000,000 + 50,000,000 - 200,000,000 ns gives 750 ms. Without a timing line
        // the result is 0.
        sample.launchToMenuMs =
            mainNanos > 0 ? static_cast<double>(firstFrameNanos + nanos - mainNanos) / 1e6 : 0;
        // The menu's frame can't end before the call made while building it, so a bootMs below
        // menuCallMs means the two files disagree.
        sample.ok = sample.bootMs >= sample.menuCallMs;
        if (!sample.ok)
            sample.error = "the frame mark came before the main menu's construction";
        return;
    }
    sample.error = "the boot clock saw no frame after the main menu's";
}

} // namespace

BootSample runBoot(const BootRunOptions& options) {
    BootSample sample;
    TempDir dir("sorvane-bootbench-");
    if (dir.path().empty()) {
        sample.error = "no temp folder";
        return sample;
    }
    const fs::path config = dir.path() / "config.json";
    const fs::path calls = dir.path() / "calls.jsonl";
    const fs::path clock = dir.path() / "clock.jsonl";
    const fs::path output = dir.path() / "output.txt";
    const fs::path writable = dir.path() / "writable";
    fs::create_directories(writable);
    // The unnamed stream closes at the end of this statement, so the config is flushed to disk
    // before the launcher starts.
    std::ofstream(config) << "{\"baseUrl\": " << quoted(options.baseUrl)
                          << ", \"writablePath\": " << quoted(writable.string())
                          << ", \"memberId\": " << quoted(options.identity.memberId)
                          << ", \"packageName\": " << quoted(options.identity.packageName)
                          << ", \"version\": " << quoted(options.identity.version) << "}\n";

    std::vector<std::string> args = {
        SORVANE_LAUNCHER, "--headless",   "--config",      config.string(),
        "--classpath",    BOOT_CLOCK_JAR, "--host-class",  "org.sorvane.bench.boot.BootClock",
        "--call-log",     calls.string(), "--max-seconds", std::to_string(options.maxSeconds),
        "--timing"};
    if (options.uncapped)
        args.push_back("--uncapped");
    // The default of 20 seconds gives a bound of 50. The cast is needed because a duration in
    // double seconds doesn't convert implicitly to the clock's integer ticks.
    const auto bound =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.maxSeconds)) +
        kStartAllowance;
    const int exitCode = runLauncher(args, childEnvironment(clock), output, bound, &sample.error);
    // Read before the exit code is checked, since a failed run's error quotes this text too,
    // stderr included.
    const std::string text = readFile(output);
    if (exitCode != 0) {
        if (sample.error.empty())
            sample.error = "the launcher exited with " + std::to_string(exitCode);
        sample.error += "\n" + text;
        return sample;
    }
    // Both temporary vectors live until this call returns, which keeps the pointers measure gets
    // from findCall valid.
    measure(readJsonLines(calls).values, readJsonLines(clock).values, launcherMainNanos(text), sample);
    if (!sample.ok)
        sample.error += "\n" + text;
    return sample;
}

} // namespace sorvane::bench
