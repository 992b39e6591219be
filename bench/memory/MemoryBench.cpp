// Memory of the app as a user runs it: the real launcher, headless, against the reference
// server. The peak (VmHWM) over the whole shipped tour, and the resident set (VmRSS) after each
// of 20 rounds of main menu -> category -> item -> back, which must stay flat.
#include "ChildProcess.h"
#include "ChildUsage.h"
#include "ReferenceServer.h"
#include "Results.h"
#include "RoundsTour.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using se::bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sorvane::test::ChildOptions;
using sorvane::test::ChildProcess;

constexpr auto kRunBound = std::chrono::seconds(300);
constexpr int kRounds = 20;
// The rounds before fill what a user's first visits fill (the categories' pictures on disk, the
// VM's classes). Flat: the median of the last four rounds over that of rounds 5-8; a single
// reading moves by a few MB with what the last frames, the collector and malloc still hold.
constexpr int kFlatFrom = 5;
constexpr int kSpan = 4;
constexpr double kPeakTargetMb = 220;
constexpr double kFlatTargetPercent = 5;

// A "Name:   N kB" line of /proc/PID/status, in MB; -1 when the process is gone.
double statusMb(pid_t pid, const std::string& name) {
    std::istringstream in(sorvane::test::readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0)
            return std::atof(line.c_str() + name.size() + 1) / 1024.0;
    }
    return -1;
}

// The largest peak resident set of the children reaped so far, in MB.
double childrenPeakMb() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

struct Run {
    sorvane::test::TempDir dir{"sorvane-memorybench-"};
    std::optional<ChildProcess> launcher;

    // Starts the launcher on `tour` as a new member of the server.
    bool start(const std::string& tour, const std::string& baseUrl, int member) {
        const fs::path config = dir.path() / "config.json";
        fs::create_directories(dir.path() / "data");
        fs::create_directories(dir.path() / "out");
        std::ofstream(config) << "{\"baseUrl\": \"" << baseUrl << "\", \"memberId\": \"bench-memory-"
                              << member << "\", \"writablePath\": \"" << (dir.path() / "data").string()
                              << "/\"}\n";
        ChildOptions options;
        options.args = {SORVANE_LAUNCHER, "--headless", "--config", config.string(),
                        "--tour",         tour,         "--out",    (dir.path() / "out").string(),
                        "--max-seconds",  "290"};
        std::vector<std::string> env = sorvane::test::environmentWithout({"SORVANE_", "SDL_AUDIODRIVER="});
        env.push_back("SDL_AUDIODRIVER=dummy");
        options.environment = env;
        options.stdinPath = "/dev/null";
        options.stdoutPath = (dir.path() / "output.txt").string();
        options.stderrToStdout = true;
        launcher.emplace(options);
        return launcher->started();
    }

    bool finished() {
        const sorvane::test::ChildExit exit = launcher->waitOrKill(kRunBound);
        if (exit.code && *exit.code == 0)
            return true;
        std::fprintf(stderr, "bench_memory: the tour failed:\n%s\n",
                     sorvane::test::readFile(dir.path() / "output.txt").c_str());
        return false;
    }
};

// The whole shipped tour; its peak resident set comes from the kernel once it has been reaped.
bool playWholeTour(const std::string& baseUrl, int member) {
    Run run;
    return run.start(SORVANE_WHOLE_TOUR, baseUrl, member) && run.finished();
}

// The rounds' tour, with VmRSS read as each round's mark is written (the app then holds still
// for half a second). Empty when the run failed.
std::vector<double> playRounds(const std::string& baseUrl, int member) {
    Run run;
    const fs::path tour = run.dir.path() / "rounds.tour";
    std::ofstream(tour) << roundsTour(kRounds);
    const fs::path steps = run.dir.path() / "out" / "tour.jsonl";
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || !run.start(tour.string(), baseUrl, member))
        return {};
    // The folder: tour.jsonl is made by the launcher.
    inotify_add_watch(watch, (run.dir.path() / "out").c_str(), IN_MODIFY | IN_CREATE);
    const std::string mark = std::string("\"text\":\"") + kRoundMark + "\"";
    std::vector<double> rss;
    const Clock::time_point giveUp = Clock::now() + kRunBound;
    while (static_cast<int>(rss.size()) < kRounds && Clock::now() < giveUp && !run.launcher->poll()) {
        pollfd fd{watch, POLLIN, 0};
        if (poll(&fd, 1, 1000) > 0) {
            char events[4096];
            [[maybe_unused]] const ssize_t n = read(watch, events, sizeof events);
        }
        const size_t marks = count(sorvane::test::readFile(steps), mark);
        while (rss.size() < marks && static_cast<int>(rss.size()) < kRounds) {
            const double now = statusMb(run.launcher->pid(), "VmRSS");
            rss.push_back(now);
            // A mark reached between two reads counts once per round: each gets this reading.
        }
    }
    close(watch);
    if (static_cast<int>(rss.size()) < kRounds || std::find(rss.begin(), rss.end(), -1.0) != rss.end()) {
        run.launcher->stop(std::chrono::seconds(5));
        std::fprintf(stderr, "bench_memory: %zu of %d rounds:\n%s\n", rss.size(), kRounds,
                     sorvane::test::readFile(run.dir.path() / "output.txt").c_str());
        return {};
    }
    return run.finished() ? rss : std::vector<double>{};
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    unsetenv("SORVANE_CONFIG"); // the server and the app get their config from us alone
    sorvane::test::ReferenceServer::Options serverOptions;
    serverOptions.control = false;
    serverOptions.startCoins = 100; // what the shipped tour expects of a new member
    sorvane::test::ReferenceServer server(serverOptions);
    if (!server.running()) {
        std::fprintf(stderr, "bench_memory: %s\n", server.error().c_str());
        return 1;
    }
    int member = 0;

    // The whole tours first: until the server is stopped, they are the only children reaped, so
    // the kernel's largest peak of a reaped child is the largest of their peaks.
    const double cpuBefore = se::bench::childrenCpuMs();
    for (int i = 0; i < runs; ++i) {
        if (!playWholeTour(server.baseUrl(), ++member))
            return 1;
    }
    const double tourCpuMs = (se::bench::childrenCpuMs() - cpuBefore) / runs;
    const double peakMb = childrenPeakMb();

    std::vector<double> climb, excursion, atFlatFrom, atEnd, largestMb;
    const auto medianOf = [](std::vector<double>::const_iterator from,
                             std::vector<double>::const_iterator to) {
        return median(std::vector<double>(from, to));
    };
    for (int i = 0; i < runs; ++i) {
        const std::vector<double> rss = playRounds(server.baseUrl(), ++member);
        if (rss.empty())
            return 1;
        const double from = medianOf(rss.begin() + kFlatFrom - 1, rss.begin() + kFlatFrom - 1 + kSpan);
        const double to = medianOf(rss.end() - kSpan, rss.end());
        const auto [low, high] = std::minmax_element(rss.begin() + kFlatFrom - 1, rss.end());
        climb.push_back((to / from - 1) * 100);
        excursion.push_back((*high / *low - 1) * 100);
        atFlatFrom.push_back(from);
        atEnd.push_back(to);
        largestMb.push_back(*std::max_element(rss.begin(), rss.end()));
        std::printf("  rounds run %d, VmRSS MB after each round:", i + 1);
        for (double mb : rss)
            std::printf(" %.0f", mb);
        std::printf("\n");
    }

    std::printf(
        "bench_memory: headless 720x1280, the real launcher against the reference server, %d runs each\n",
        runs);
    std::printf("  whole tour: VmHWM (largest of the runs)            %7.1f MB   (target <= %.0f MB)\n",
                peakMb, kPeakTargetMb);
    std::printf("  VmRSS after rounds 5-8 (their median)             median %7.1f MB\n", median(atFlatFrom));
    std::printf("  VmRSS after rounds 17-20 (their median)           median %7.1f MB\n", median(atEnd));
    std::printf(
        "  rounds 17-20 over rounds 5-8                      largest %+6.1f %%   (target <= %.0f %%)\n",
        *std::max_element(climb.begin(), climb.end()), kFlatTargetPercent);
    std::printf("  largest over smallest reading of rounds 5-20      median %6.1f %%\n", median(excursion));
    std::printf("  largest VmRSS of any round                        largest %7.1f MB\n",
                *std::max_element(largestMb.begin(), largestMb.end()));
    se::bench::Results results("bench_memory");
    results.add("whole tour, VmHWM (largest of the runs)", peakMb, "MB")
        .runs(runs)
        .cpuMs(tourCpuMs)
        .atMost(kPeakTargetMb);
    results.add("20 rounds, VmRSS after rounds 5-8", median(atFlatFrom), "MB").spreadOf(atFlatFrom);
    results.add("20 rounds, VmRSS after rounds 17-20", median(atEnd), "MB").spreadOf(atEnd);
    // The largest climb of any run counts against the target, not the median's.
    results.add("20 rounds, rounds 17-20 over rounds 5-8", *std::max_element(climb.begin(), climb.end()), "%")
        .spreadOf(climb)
        .atMost(kFlatTargetPercent);
    results
        .add("20 rounds, largest VmRSS of any round", *std::max_element(largestMb.begin(), largestMb.end()),
             "MB")
        .spreadOf(largestMb);
    results.add("20 rounds, largest over smallest reading of rounds 5-20", median(excursion), "%")
        .spreadOf(excursion);
    return results.finish();
}
