// Idle cost: the process CPU time of the app while a screen sits on the display, through the real
// launcher, headless, at 60 fps: the loading screen waiting for the host (the host declined the
// start; its failure alert is open and the screen holds still) and the main menu (its strip and
// buttons run actions for ever, so it draws every frame), against the reference server.
#include "ChildProcess.h"
#include "ReferenceServer.h"
#include "Results.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using se::bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sorvane::test::ChildOptions;
using sorvane::test::ChildProcess;

constexpr auto kSettle = std::chrono::seconds(1);  // past the screen's first frames and the VM's warm-up
constexpr auto kMeasure = std::chrono::seconds(3); // the window whose CPU time is counted
constexpr auto kReachBound = std::chrono::seconds(60);
constexpr double kLoadingTargetPercent = 5;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// CPU time of the whole process (every thread: the VM's, the GL rasteriser's, ours, and those
// that have ended), in ns: utime + stime of /proc/PID/stat, in clock ticks. A sum over the live
// threads' schedstat would lose a thread that ends between two samples, and could even fall.
long long processCpuNanos(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')'); // the command name may hold spaces
    if (name == std::string::npos)
        return 0;
    std::istringstream in(stat.substr(name + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field) // state … cmajflt
        in >> skipped;
    long long utime = 0, stime = 0;
    if (!(in >> utime >> stime))
        return 0;
    return (utime + stime) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

struct Screen {
    const char* name;
    const char* mark; // the call-log entry that shows the screen is up
    bool withServer;
};

// One run: the launcher until the screen is up, then its CPU share over kMeasure, in percent
// of one core; negative when the screen never came.
double measureOnce(const Screen& screen, const std::string& baseUrl) {
    const sorvane::test::TempDir dir("sorvane-idlebench-");
    const fs::path config = dir.path() / "config.json", calls = dir.path() / "calls.jsonl";
    fs::create_directories(dir.path() / "data");
    std::ofstream(config) << "{\"writablePath\": \"" << (dir.path() / "data").string() << "/\""
                          << (screen.withServer ? ", \"baseUrl\": \"" + baseUrl + "\""
                                                : ", \"androidInit\": false")
                          << "}\n";
    ChildOptions options;
    options.args = {SORVANE_LAUNCHER, "--headless",   "--config",      config.string(),
                    "--call-log",     calls.string(), "--max-seconds", "120"};
    std::vector<std::string> env = sorvane::test::environmentWithout({"SORVANE_", "SDL_AUDIODRIVER="});
    env.push_back("SDL_AUDIODRIVER=dummy");
    options.environment = env;
    options.stdinPath = "/dev/null";
    options.stdoutPath = (dir.path() / "output.txt").string();
    options.stderrToStdout = true;
    ChildProcess launcher(options);
    if (!launcher.started())
        return -1;
    const Clock::time_point giveUp = Clock::now() + kReachBound;
    while (readFile(calls).find(screen.mark) == std::string::npos) {
        if (Clock::now() > giveUp || launcher.poll()) {
            std::fprintf(stderr, "bench_idle: %s never came up:\n%s\n", screen.name,
                         readFile(dir.path() / "output.txt").c_str());
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(kSettle);
    const long long cpu0 = processCpuNanos(launcher.pid());
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(kMeasure);
    const long long cpu1 = processCpuNanos(launcher.pid());
    const double wallNs =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
    launcher.stop(std::chrono::seconds(5));
    return static_cast<double>(cpu1 - cpu0) / wallNs * 100;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    unsetenv("SORVANE_CONFIG"); // the server and the app get their config from us alone
    sorvane::test::ReferenceServer::Options serverOptions;
    serverOptions.control = false;
    sorvane::test::ReferenceServer server(serverOptions);
    if (!server.running()) {
        std::fprintf(stderr, "bench_idle: %s\n", server.error().c_str());
        return 1;
    }
    const Screen loading{"loading screen, host declined the start", "JniShowAlertDialog", false};
    // The main menu's construction loads its interstitial ad.
    const Screen menu{"main menu", "JniAdmobInterstitialLoad", true};

    // Alternating screens run by run, so that neither gets the quieter moments.
    std::vector<double> loadingPercent, menuPercent;
    for (int i = 0; i < runs; ++i) {
        for (const Screen* screen : {&loading, &menu}) {
            const double percent = measureOnce(*screen, server.baseUrl());
            if (percent < 0)
                return 1;
            (screen == &loading ? loadingPercent : menuPercent).push_back(percent);
        }
    }
    std::printf(
        "bench_idle: %d runs of each screen, headless 720x1280, 60 fps, CPU time of the whole process "
        "over %lld s once the screen is up\n",
        runs, static_cast<long long>(kMeasure.count()));
    std::printf("  %-42s median %5.1f %% of one core   min %5.1f   max %5.1f   (target <= %.0f %%)\n",
                loading.name, median(loadingPercent),
                *std::min_element(loadingPercent.begin(), loadingPercent.end()),
                *std::max_element(loadingPercent.begin(), loadingPercent.end()), kLoadingTargetPercent);
    std::printf("  %-42s median %5.1f %% of one core   min %5.1f   max %5.1f\n", menu.name,
                median(menuPercent), *std::min_element(menuPercent.begin(), menuPercent.end()),
                *std::max_element(menuPercent.begin(), menuPercent.end()));

    se::bench::Results results("bench_idle");
    results.add("loading screen waiting for the host, CPU", median(loadingPercent), "% of one core")
        .spreadOf(loadingPercent)
        .atMost(kLoadingTargetPercent);
    results.add("main menu (actions running), CPU", median(menuPercent), "% of one core")
        .spreadOf(menuPercent);
    return results.finish();
}
