// Time to initial display: from the launcher's process start to the first drawn frame of the
// loading screen, headless, over many runs; the VM's own start-up is measured apart in each run.
// Then the same from a cold page cache: what the start reads dropped before each run.
#include "ChildProcess.h"
#include "ChildUsage.h"
#include "PageCache.h"
#include "Results.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using se::bench::median;

using sorvane::test::ChildExit;
using sorvane::test::ChildOptions;
using sorvane::test::ChildProcess;

// One frame of the loading screen takes well under a second; this only keeps a hung run from
// hanging the benchmark.
constexpr auto kRunBound = std::chrono::seconds(60);

long long monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Sample {
    double toFirstFrameMs = 0; // spawn → first frame drawn
    double vmStartMs = 0;      // JNI_CreateJavaVM alone
    double mainToFirstFrameMs = 0;
};

long long field(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size() + 1);
}

double fieldMs(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + key.size() + 1);
}

bool runOnce(const std::filesystem::path& dir, const std::string& config, Sample& sample) {
    const std::string out = (dir / "timing.txt").string();
    ChildOptions options;
    options.args = {SORVANE_LAUNCHER, "--headless", "--max-frames", "1", "--timing", "--config", config};
    options.stdoutPath = out;
    options.stderrPath = "/dev/null";
    const long long spawned = monotonicNanos();
    ChildProcess launcher(options);
    if (!launcher.started())
        return false;
    const ChildExit exit = launcher.waitOrKill(kRunBound);
    if (!exit.ended || exit.code != 0)
        return false;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("timing ", 0) != 0)
            continue;
        const long long first = field(line, "first_frame_ns");
        if (first <= 0)
            return false;
        sample.toFirstFrameMs = (first - spawned) / 1e6;
        sample.vmStartMs = fieldMs(line, "vm_start_ms");
        sample.mainToFirstFrameMs = fieldMs(line, "main_to_first_frame_ms");
        return true;
    }
    return false;
}

// The files a start reads: those the launcher has mapped or open once its loading screen is up
// (the host's alert shows after the first frame) and the app's assets.
std::vector<std::string> startFiles(const std::filesystem::path& dir, const std::string& config) {
    const std::filesystem::path calls = dir / "calls.jsonl";
    ChildOptions options;
    options.args = {SORVANE_LAUNCHER, "--headless",   "--max-seconds", "60",
                    "--call-log",     calls.string(), "--config",      config};
    options.stdoutPath = "/dev/null";
    options.stderrPath = "/dev/null";
    ChildProcess launcher(options);
    if (!launcher.started())
        return {};
    const auto giveUp = std::chrono::steady_clock::now() + kRunBound;
    while (sorvane::test::readFile(calls).find("JniShowAlertDialog") == std::string::npos) {
        if (std::chrono::steady_clock::now() > giveUp || launcher.poll())
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> files = se::bench::filesOfProcess(launcher.pid());
    launcher.stop(std::chrono::seconds(5));
    for (std::string& asset : se::bench::filesUnder(SORVANE_ASSETS_DIR))
        files.push_back(std::move(asset));
    return files;
}

// The runs of one kind: each sample's times, and the launcher's CPU per run.
struct Series {
    std::vector<double> total, vm, sinceMain;
    double cpuPerRunMs = 0;
};

// `count` runs, each after `before` (false ends the benchmark); false when one fails.
bool measure(const std::filesystem::path& dir, const std::string& config, int count, const char* what,
             const std::function<bool()>& before, Series& out) {
    const double cpuBefore = se::bench::childrenCpuMs();
    for (int i = 0; i < count; ++i) {
        Sample s;
        if (!before())
            return false;
        if (!runOnce(dir, config, s)) {
            std::fprintf(stderr, "%s %d failed\n", what, i + 1);
            return false;
        }
        out.total.push_back(s.toFirstFrameMs);
        out.vm.push_back(s.vmStartMs);
        out.sinceMain.push_back(s.mainToFirstFrameMs);
    }
    out.cpuPerRunMs = (se::bench::childrenCpuMs() - cpuBefore) / count;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // bench_startup [RUNS [COLD_RUNS]] [--per-file]: --per-file drops the start's files one by one
    // even where the whole page cache could be dropped.
    std::vector<int> counts;
    bool perFile = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--per-file") == 0)
            perFile = true;
        else
            counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    const int runs = counts.size() > 0 ? counts[0] : 20;
    const int coldRuns = counts.size() > 1 ? counts[1] : 5;
    const sorvane::test::TempDir dir("sorvane-startup-");
    if (dir.path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    // The host declines the start, so the run draws the loading screen without a content server.
    const std::string config = (dir.path() / "config.json").string();
    std::ofstream(config) << R"({"androidInit":false,"writablePath":")" << dir.path().string()
                          << R"(/data/"})";

    Sample warmUp;
    runOnce(dir.path(), config, warmUp); // fills the page cache; not counted
    Series warm;
    if (!measure(
            dir.path(), config, runs, "run", [] { return true; }, warm))
        return 1;

    // Cold: before each run the page cache loses what the start reads.
    const std::vector<std::string> files = startFiles(dir.path(), config);
    if (files.empty()) {
        std::fprintf(stderr, "bench_startup: could not list the files a start reads\n");
        return 1;
    }
    const bool wholeCache = !perFile && se::bench::canDropWholeCache();
    std::vector<double> leftCached;
    const auto drop = [&] {
        if (wholeCache ? !se::bench::dropWholeCache() : se::bench::dropFiles(files) == int(files.size())) {
            std::fprintf(stderr, "bench_startup: the page cache could not be dropped\n");
            return false;
        }
        leftCached.push_back(se::bench::residentPercent(files));
        return true;
    };
    Series coldSeries;
    if (!measure(dir.path(), config, coldRuns, "cold run", drop, coldSeries))
        return 1;
    const std::vector<double>&total = warm.total, &vm = warm.vm, &sinceMain = warm.sinceMain;
    const std::vector<double>&cold = coldSeries.total, &coldVm = coldSeries.vm;
    const double cpuPerRun = warm.cpuPerRunMs, coldCpuPerRun = coldSeries.cpuPerRunMs;

    std::printf("bench_startup: %d headless runs, 720x1280\n", runs);
    std::printf("  process start -> first frame   median %7.1f ms   min %7.1f   max %7.1f\n", median(total),
                *std::min_element(total.begin(), total.end()), *std::max_element(total.begin(), total.end()));
    std::printf("  launcher main -> first frame   median %7.1f ms\n", median(sinceMain));
    std::printf("  of which the VM start-up       median %7.1f ms   min %7.1f   max %7.1f\n", median(vm),
                *std::min_element(vm.begin(), vm.end()), *std::max_element(vm.begin(), vm.end()));
    std::printf("  launcher CPU time per run      mean   %7.1f ms\n", cpuPerRun);
    std::printf("  cold (%s, %zu files), %d runs:\n",
                wholeCache ? "whole page cache dropped" : "the start's files dropped with posix_fadvise",
                files.size(), coldRuns);
    std::printf("  process start -> first frame   median %7.1f ms   min %7.1f   max %7.1f\n", median(cold),
                *std::min_element(cold.begin(), cold.end()), *std::max_element(cold.begin(), cold.end()));
    std::printf("  of which the VM start-up       median %7.1f ms\n", median(coldVm));
    std::printf("  the start's pages still cached after the drop: median %.1f %%\n", median(leftCached));
    std::printf("  targets <= 400 ms: warm %s, cold %s\n", median(total) <= 400 ? "met" : "missed",
                median(cold) <= 400 ? "met" : "missed");
    se::bench::Results results("bench_startup");
    results.add("process start -> first frame", median(total), "ms")
        .spreadOf(total)
        .cpuMs(cpuPerRun)
        .atMost(400);
    results.add("launcher main -> first frame", median(sinceMain), "ms").spreadOf(sinceMain);
    results.add("VM start-up", median(vm), "ms").spreadOf(vm);
    results
        .add(wholeCache ? "cold, whole page cache dropped: process start -> first frame"
                        : "cold, the start's files dropped: process start -> first frame",
             median(cold), "ms")
        .spreadOf(cold)
        .cpuMs(coldCpuPerRun)
        .atMost(400);
    results.add("cold: VM start-up", median(coldVm), "ms").spreadOf(coldVm);
    results.add("cold: the start's file pages still cached after the drop", median(leftCached), "%")
        .spreadOf(leftCached);
    return results.finish();
}
