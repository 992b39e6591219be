// Frame vitals of a real session: the shipped tour played headless at 60 fps through the real
// launcher against the reference server, on the cores this process is given; the figures are
// the tour's own vitals.json (every frame timed on the GL thread), per screen and overall.
#include "ChildProcess.h"
#include "ChildUsage.h"
#include "ReferenceServer.h"
#include "Results.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using se::bench::median;

constexpr double kSlowShareTarget = 2; // % of the frames drawn
// 20 s more than the --max-seconds 380 given to the launcher, so it can end by itself before it is
// killed.
constexpr auto kTourBound = std::chrono::seconds(400);

struct Run {
    Json::Value vitals;
    double wallMs = 0, cpuMs = 0;
};

// One play of the tour on a fresh server and a fresh app folder; false (with why) when it did
// not hold.
bool playTour(Run& run, bool finishFrames) {
    // Each play builds its own server and folder, so no state carries over from one run to the
    // next. Both are declared before the launcher and are therefore destroyed after it.
    sorvane::test::ReferenceServer::Options serverOptions;
    serverOptions.startCoins = 100; // what the shipped tour expects of a new member
    serverOptions.control = false;
    sorvane::test::ReferenceServer server(serverOptions);
    if (!server.running()) {
        std::fprintf(stderr, "bench_vitals: %s\n", server.error().c_str());
        return false;
    }
    const sorvane::test::TempDir dir("sorvane-vitalsbench-");
    const fs::path config = dir.path() / "config.json", data = dir.path() / "app-data";
    fs::create_directories(data);
    // The stream is a temporary that closes at the end of this statement, so the whole config is
    // on disk before the launcher starts.
    std::ofstream(config) << R"({"baseUrl":")" << server.baseUrl()
                          << R"(","memberId":"vitals-member","version":"7","packageName":"org.sorvane.app",)"
                          << R"("writablePath":")" << data.string() << R"(/"})";
    sorvane::test::ChildOptions options;
    options.args = {SORVANE_LAUNCHER, "--headless",
                    "--config",       config.string(),
                    "--tour",         (fs::path(SE_SOURCE_DIR) / "tours" / "whole-app.tour").string(),
                    "--out",          (dir.path() / "shots").string(),
                    "--call-log",     (dir.path() / "calls.jsonl").string(),
                    "--max-seconds",  "380"};
    // Settings inherited from the caller are left out: a stray SE_FINISH_FRAMES would otherwise
    // turn the "as the app runs" mode into the finished one.
    std::vector<std::string> env =
        sorvane::test::environmentWithout({"SORVANE_", "SDL_AUDIODRIVER=", "SE_FINISH_FRAMES="});
    env.push_back("SDL_AUDIODRIVER=dummy");
    if (finishFrames)
        env.push_back("SE_FINISH_FRAMES=1");
    options.environment = env;
    options.stdinPath = "/dev/null";
    options.stdoutPath = (dir.path() / "output.txt").string();
    // Both streams go to output.txt, so the failure message below can show them together.
    options.stderrToStdout = true;
    // Children count only once they are waited for, so this reading comes before the launcher
    // starts and the second one after waitOrKill(). The difference then includes the launcher's
    // whole CPU time.
    const double cpu0 = se::bench::childrenCpuMs();
    const Clock::time_point t0 = Clock::now();
    sorvane::test::ChildProcess launcher(options);
    if (!launcher.started()) {
        std::fprintf(stderr, "bench_vitals: the launcher did not start: %s\n", launcher.error().c_str());
        return false;
    }
    const sorvane::test::ChildExit exit = launcher.waitOrKill(kTourBound);
    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    run.cpuMs = se::bench::childrenCpuMs() - cpu0;
    const std::vector<Json::Value> vitals =
        sorvane::test::readJsonLines(dir.path() / "shots" / "vitals.json").values;
    // A run holds only with exit code 0 and a JSON object as the first record. Tally and Mode
    // index into that object without checking it again. An exit without a code is printed as -1.
    if (!exit.code || *exit.code != 0 || vitals.empty() || !vitals.front().isObject()) {
        std::fprintf(stderr, "bench_vitals: the tour did not hold (exit %d):\n%s\n", exit.code.value_or(-1),
                     sorvane::test::readFile(dir.path() / "output.txt").c_str());
        return false;
    }
    run.vitals = vitals.front();
    return true;
}

// One value per run in each vector, so that medians and spreads are taken across runs, not across
// frames.
struct Tally {
    std::vector<double> frames, drawn, slow, frozen, p50, p95, max, shares;
    void add(const Json::Value& t) {
        // The share is worked out within its own run: 6 slow of 300 drawn is 2 %. A run that drew
        // nothing counts as 0 instead of dividing by zero.
        shares.push_back(t["drawn"].asDouble() > 0 ? t["slow"].asDouble() / t["drawn"].asDouble() * 100 : 0);
        frames.push_back(t["frames"].asDouble());
        drawn.push_back(t["drawn"].asDouble());
        slow.push_back(t["slow"].asDouble());
        frozen.push_back(t["frozen"].asDouble());
        p50.push_back(t["p50Ms"].asDouble());
        p95.push_back(t["p95Ms"].asDouble());
        max.push_back(t["maxMs"].asDouble());
    }
    // The median of the runs' shares, not median slow over median drawn: shares of 1, 2 and 6 %
    // give 2 %.
    double slowShare() const { return median(shares); }
};

std::string screenLabel(const std::string& key) {
    return key == "loading" ? "loading screen" : "screen " + key;
}

// Every run of one way of playing: the whole tour's tally and each screen's.
struct Mode {
    // Passed to playTour() for each run of this mode, and picks the heading in print().
    bool finishFrames;
    Tally overall;
    // The map sorts by key, so this list keeps the order in which the tour reached the screens.
    std::vector<std::string> order; // screens as first seen
    std::map<std::string, Tally> screens;
    std::vector<double> wall, cpu;

    void add(const Run& run) {
        wall.push_back(run.wallMs);
        cpu.push_back(run.cpuMs);
        overall.add(run.vitals["overall"]);
        for (const Json::Value& s : run.vitals["screens"]) {
            const std::string key = s["screen"].asString();
            // Must come before screens[key] below, which inserts the key and would make each
            // screen look already seen.
            if (!screens.count(key))
                order.push_back(key);
            // A screen absent from some run gets no value for it, so its medians cover only the
            // runs that showed it.
            screens[key].add(s);
        }
    }

    // Not const, because screens[key] can insert; the keys come from order, so here they exist.
    void print() {
        std::printf("%s\n",
                    finishFrames
                        ? "each frame finished (glFinish after the swap: the rasterizer's time is in it)"
                        : "as the app runs (the swap as the view does it)");
        std::printf("  %-22s %7s %7s %6s %6s %8s %8s %8s\n", "screen", "frames", "drawn", "slow", "frozen",
                    "p50 ms", "p95 ms", "max ms");
        // Each column is a median of its own, so one row may combine figures from different runs.
        const auto line = [](const std::string& name, const Tally& t) {
            std::printf("  %-22s %7.0f %7.0f %6.0f %6.0f %8.2f %8.2f %8.2f\n", name.c_str(), median(t.frames),
                        median(t.drawn), median(t.slow), median(t.frozen), median(t.p50), median(t.p95),
                        median(t.max));
        };
        for (const std::string& key : order)
            line(screenLabel(key), screens[key]);
        line("whole tour", overall);
        std::printf("  tour wall %.0f ms, process CPU %.0f ms\n", median(wall), median(cpu));
    }
};

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number, zero and negative counts all become 1, so the medians and
    // max_element below have at least one run to work on.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    unsetenv("SORVANE_CONFIG"); // the server and the app get their config from us alone
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // 0 cores in the heading means that the affinity could not be read.
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;

    // The braces follow the order of Mode's fields: finishFrames, overall, order, screens, wall,
    // cpu. A new or moved field must be matched here.
    Mode asRun{false, {}, {}, {}, {}, {}}, finished{true, {}, {}, {}, {}, {}};
    // Alternating, so that neither way gets the quieter moments.
    for (int i = 0; i < runs; ++i) {
        for (Mode* mode : {&asRun, &finished}) {
            Run run;
            // One failed play ends the benchmark before any RESULT line is printed, so partial
            // medians are not reported.
            if (!playTour(run, mode->finishFrames))
                return 1;
            mode->add(run);
        }
    }

    std::printf(
        "bench_vitals: the shipped tour, %d run%s each way, headless 720x1280 at 60 fps, %d cores; a frame "
        "is the GL thread's work for it (host tasks, replies, step, drawing, swap); slow > 16.7 ms, frozen > "
        "700 ms%s\n",
        runs, runs == 1 ? "" : "s", cores, runs > 1 ? "; medians over the runs" : "");
    asRun.print();
    finished.print();

    se::bench::Results results("bench_vitals");
    const Tally& overall = asRun.overall;
    // The printed tables show both modes, but the targets are set on the as-run tour only: its
    // slow share and its frozen frames.
    results.add("whole tour, frames", median(overall.frames), "frames").spreadOf(overall.frames);
    // The limit is inclusive: a median share of exactly 2 % still meets it.
    results.add("whole tour, slow frames", overall.slowShare(), "% of frames drawn")
        .spreadOf(overall.shares)
        .atMost(kSlowShareTarget);
    // Any run's frozen frame misses the target, not the median run's.
    results
        .add("whole tour, frozen frames", *std::max_element(overall.frozen.begin(), overall.frozen.end()),
             "frames")
        .spreadOf(overall.frozen)
        .atMost(0);
    results.add("whole tour, p50 frame", median(overall.p50), "ms").spreadOf(overall.p50);
    results.add("whole tour, p95 frame", median(overall.p95), "ms").spreadOf(overall.p95);
    results.add("whole tour, max frame", median(overall.max), "ms").spreadOf(overall.max);
    // The CPU time goes with the wall figure, as a median over the same runs.
    results.add("whole tour, wall", median(asRun.wall), "ms").spreadOf(asRun.wall).cpuMs(median(asRun.cpu));
    // Per screen as information: where the slow frames are.
    for (const std::string& key : asRun.order) {
        const Tally& t = asRun.screens[key];
        // Without a target a figure cannot be missed, so a slow screen shows up in the results but
        // does not change the exit status.
        results.add(screenLabel(key) + ", slow frames", t.slowShare(), "% of frames drawn")
            .spreadOf(t.shares);
        results.add(screenLabel(key) + ", p95 frame", median(t.p95), "ms").spreadOf(t.p95);
        results.add(screenLabel(key) + ", max frame", median(t.max), "ms").spreadOf(t.max);
    }
    // Each frame finished: what drawing the whole frame costs the rasterizer (information).
    const Tally& f = finished.overall;
    results.add("frames finished, whole tour, slow frames", f.slowShare(), "% of frames drawn")
        .spreadOf(f.shares);
    // The median here, unlike the as-run maximum, since no target hangs on it.
    results.add("frames finished, whole tour, frozen frames", median(f.frozen), "frames").spreadOf(f.frozen);
    results.add("frames finished, whole tour, p50 frame", median(f.p50), "ms").spreadOf(f.p50);
    results.add("frames finished, whole tour, p95 frame", median(f.p95), "ms").spreadOf(f.p95);
    results.add("frames finished, whole tour, max frame", median(f.max), "ms").spreadOf(f.max);
    for (const std::string& key : finished.order)
        results
            .add("frames finished, " + screenLabel(key) + ", p95 frame", median(finished.screens[key].p95),
                 "ms")
            .spreadOf(finished.screens[key].p95);
    // Returns 1 when the as-run slow share is above 2 % or any as-run play had a frozen frame.
    return results.finish();
}
