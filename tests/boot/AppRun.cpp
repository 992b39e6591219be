/*
 * Launches the app as a child process, waits for it under a time bound, and turns the files it
 * leaves behind into an AppRun. runApp writes a JSON config, hands the launcher its file paths as
 * arguments and the probe its path through the environment, and parses the logs only after the
 * wait is over. The AppRun methods read nothing but those parsed values, so they can be called in
 * any order, and on a run that never started they find empty lists.
 */
#include "AppRun.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace sorvane::test {

namespace {

namespace fs = std::filesystem;

// Start-up of a VM (slow under the sanitizers) comes on top of the run's own bound.
constexpr auto kStartAllowance = std::chrono::seconds(40);

// Escapes quotes and backslashes so that a path or URL can be spliced into the config; the
// trailing newline is plain whitespace between JSON tokens.
std::string jsonString(const std::string& text) {
    Json::Value value(text);
    return value.toStyledString(); // a quoted JSON string and a newline
}

// The environment of this process without the app's own variables, plus the run's.
std::vector<std::string> childEnvironment(const fs::path& probe, const AppRunOptions& options) {
    std::vector<std::string> env = environmentWithout({"SORVANE_", "SDL_AUDIODRIVER="});
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("SORVANE_BOOT_PROBE=" + probe.string());
    // Tested for presence, not value, so tag 0 is passed on too.
    if (options.finishOnLayerTag)
        env.push_back("SORVANE_BOOT_PROBE_FINISH_TAG=" + std::to_string(*options.finishOnLayerTag));
    if (!options.credits.empty())
        env.push_back("SORVANE_BOOT_PROBE_CREDITS=" + options.credits);
    if (options.finishFramesAfterIdle)
        env.push_back("SORVANE_BOOT_PROBE_FINISH_IDLE=" + std::to_string(*options.finishFramesAfterIdle));
    return env;
}

} // namespace

// A null direction keeps both directions; testing it first also keeps the null from reaching the
// string comparison.
std::vector<std::string> AppRun::methods(const char* direction) const {
    std::vector<std::string> out;
    for (const Json::Value& call : calls)
        if (!direction || call["direction"].asString() == direction)
            out.push_back(call["method"].asString());
    return out;
}

// Counts calls in both directions together.
int AppRun::count(const std::string& method) const {
    const auto all = methods();
    return static_cast<int>(std::count(all.begin(), all.end(), method));
}

std::vector<int> AppRun::percentages() const {
    std::vector<int> out;
    const auto add = [&out](const Json::Value& state) {
        if (!state.isMember("percentage"))
            return;
        const int p = state["percentage"].asInt();
        // Only neighbouring repeats are dropped, so a bar that starts over stays visible: 0, 16,
        // 16, 0 gives 0, 16, 0.
        if (out.empty() || out.back() != p)
            out.push_back(p);
    };
    add(initial);
    add(first);
    for (const Json::Value& state : states)
        add(state);
    return out;
}

// The result points into states, so it is valid only while this AppRun lives and states is left
// unchanged.
const Json::Value* AppRun::firstWithLayer(int tag) const {
    for (const Json::Value& state : states)
        for (const Json::Value& layer : state["layers"])
            if (layer.asInt() == tag)
                return &state;
    return nullptr;
}

AppRun runApp(const AppRunOptions& options) {
    AppRun run;
    TempDir dir("sorvane-boot-");
    if (dir.path().empty()) {
        run.output = "no temp folder";
        return run;
    }
    const fs::path config = dir.path() / "config.json";
    const fs::path calls = dir.path() / "calls.jsonl";
    const fs::path probe = dir.path() / "probe.jsonl";
    const fs::path shot = dir.path() / "last-frame.png";
    const fs::path output = dir.path() / "output.txt";
    const fs::path writable =
        options.writablePath.empty() ? dir.path() / "writable" : fs::path(options.writablePath);
    fs::create_directories(writable);
    {
        // The block closes the stream, so the config is flushed before the launcher starts.
        // scenario and extraConfig go in unescaped and must already be valid JSON.
        std::ofstream out(config);
        out << "{\"baseUrl\": " << jsonString(options.baseUrl)
            << ", \"writablePath\": " << jsonString(writable.string())
            << ", \"scenario\": " << options.scenario
            << (options.extraConfig.empty() ? "" : ", " + options.extraConfig) << "}\n";
    }

    std::vector<std::string> args = {
        SORVANE_LAUNCHER, "--headless",   "--config",      config.string(),
        "--classpath",    BOOT_PROBE_JAR, "--host-class",  "org.sorvane.test.boot.BootProbe",
        "--call-log",     calls.string(), "--max-seconds", std::to_string(options.maxSeconds)};
    if (options.screenshot) {
        args.push_back("--screenshot");
        args.push_back(shot.string());
    }
    ChildOptions child;
    child.args = std::move(args);
    child.environment = childEnvironment(probe, options);
    child.stdinPath = "/dev/null";
    child.stdoutPath = output.string();
    child.stderrToStdout = true;
    ChildProcess launcher(child);
    if (!launcher.started()) {
        run.output = launcher.error();
        return run;
    }
    run.started = true;
    if (options.onStarted)
        options.onStarted(launcher.pid());

    // With the default of 60 the launcher is given 60 seconds, but the wait here lasts up to 100.
    const ChildExit exit = launcher.waitOrKill(std::chrono::duration_cast<ChildProcess::Clock::duration>(
                                                   std::chrono::duration<double>(options.maxSeconds)) +
                                               kStartAllowance);
    run.finished = exit.ended;
    run.exitCode = exit.code.value_or(-1);

    run.calls = readJsonLines(calls).values;
    // The order of the tests matters: a credits line has a frame number too, and an end line has
    // no "frame", which would read as 0 and replace the initial screen. Frames 0, 1, 1, 2 become
    // initial, first, and two states.
    for (Json::Value& line : readJsonLines(probe).values) {
        if (line.isMember("end"))
            run.end = line;
        else if (line.isMember("credits"))
            run.creditsReport = line;
        else if (line["frame"].asInt() == 0)
            run.initial = line;
        else if (line["frame"].asInt() == 1 && run.first.isNull() &&
                 run.states.empty()) // then the host starts the boot
            run.first = line;
        else
            run.states.push_back(line);
    }
    run.output = readFile(output);
    run.screenshotIsPng = options.screenshot && isPng(shot);
    return run;
}

} // namespace sorvane::test
