// Boot latency: from NativeJniEngineStart to the first drawn frame of the main menu, through the
// real launcher, headless, against the reference server on loopback, at 60 fps and uncapped;
// the six round trips of the chain are timed as plain POSTs against the same server in each run.
#include "BootRequests.h"
#include "BootRun.h"
#include "ReferenceServer.h"
#include "Results.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using sorvane::bench::BootIdentity;
using sorvane::bench::BootRunOptions;
using sorvane::bench::BootSample;
using sorvane::bench::RoundTrips;

constexpr double kFrameMs = 1000.0 / 60.0;
// Replies are handled between frames as they arrive, so the chain costs its round trips; the
// frames are the one drawing the main menu and one of slack for where the chain ends in the
// frame interval.
constexpr double kTargetFrames = 2;
// What the chain took when each reply waited for the next frame's start.
constexpr double kOneFramePerStep = 7;

struct Figures {
    std::vector<double> bootMs, frames, launchToMenuMs, beyondTripsMs;
    int lateMarks = 0;
};

using se::bench::median;

double lowest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

double highest(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

void printBoot(const char* mode, const Figures& f) {
    std::printf(
        "  %-9s NativeJniEngineStart -> first main-menu frame: median %6.1f ms (%4.2f frames at 60 fps)"
        "   min %6.1f   max %6.1f\n",
        mode, median(f.bootMs), median(f.bootMs) / kFrameMs, lowest(f.bootMs), highest(f.bootMs));
    std::printf(
        "  %-9s frames drawn after the engine start, the menu's first included: median %.0f   min %.0f   "
        "max %.0f\n",
        "", median(f.frames), lowest(f.frames), highest(f.frames));
    std::printf("  %-9s beyond the same run's six round trips: median %6.1f ms (%4.2f frames at 60 fps)\n",
                "", median(f.beyondTripsMs), median(f.beyondTripsMs) / kFrameMs);
    if (f.lateMarks > 0)
        std::printf("  %-9s %d runs: the end of the menu's first frame was marked a poll late, or a later "
                    "frame's instead\n",
                    "", f.lateMarks);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // The server and the app get their config from us alone.
    unsetenv("SORVANE_CONFIG");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    sorvane::test::ReferenceServer::Options serverOptions;
    serverOptions.control = false;
    sorvane::test::ReferenceServer server(serverOptions);
    if (!server.running()) {
        std::fprintf(stderr, "bench_boot: %s\n", server.error().c_str());
        return 1;
    }
    const BootIdentity identity;

    // Alternating the modes run by run, so that neither gets the quieter moments.
    Figures capped, uncapped;
    std::vector<double> tripsMs;
    std::vector<std::vector<double>> perRequestMs(sorvane::bench::kBootPaths.size());
    for (int i = -1; i < runs; ++i) { // run -1 warms the page cache and creates the member; not counted
        for (const bool fast : {i % 2 == 0, i % 2 != 0}) {
            BootRunOptions options;
            options.baseUrl = server.baseUrl();
            options.identity = identity;
            options.uncapped = fast;
            const BootSample sample = sorvane::bench::runBoot(options);
            const RoundTrips trips = sorvane::bench::timeBootRequests(server.baseUrl(), identity);
            if (!sample.ok || !trips.ok) {
                std::fprintf(stderr, "bench_boot: run %d (%s) failed: %s\n", i + 1,
                             fast ? "uncapped" : "60 fps",
                             sample.ok ? trips.error.c_str() : sample.error.c_str());
                return 1;
            }
            if (i < 0)
                continue;
            Figures& f = fast ? uncapped : capped;
            f.bootMs.push_back(sample.bootMs);
            f.frames.push_back(static_cast<double>(sample.frames));
            f.launchToMenuMs.push_back(sample.launchToMenuMs);
            f.beyondTripsMs.push_back(sample.bootMs - trips.totalMs);
            f.lateMarks += sample.lateMark ? 1 : 0;
            tripsMs.push_back(trips.totalMs);
            for (size_t r = 0; r < trips.ms.size(); ++r)
                perRequestMs[r].push_back(trips.ms[r]);
        }
    }

    std::printf("bench_boot: %d headless runs per mode, 720x1280, reference server on loopback\n", runs);
    printBoot("60 fps", capped);
    printBoot("uncapped", uncapped);
    std::printf(
        "  six round trips, plain POSTs of the same requests after each run: sum median %.2f ms   min %.2f   "
        "max %.2f\n",
        median(tripsMs), lowest(tripsMs), highest(tripsMs));
    std::printf("   ");
    for (size_t r = 0; r < perRequestMs.size(); ++r)
        std::printf(" %s %.2f", sorvane::bench::kBootPaths[r], median(perRequestMs[r]));
    std::printf(" (medians, ms)\n");
    std::printf("  launcher main -> first main-menu frame: median %.1f ms at 60 fps, %.1f ms uncapped\n",
                median(capped.launchToMenuMs), median(uncapped.launchToMenuMs));
    std::printf(
        "  60 fps: frames drawn median %.0f   max %.0f (one frame per step of the chain would be %.0f)\n",
        median(capped.frames), highest(capped.frames), kOneFramePerStep);
    const double limit = kTargetFrames * kFrameMs + median(tripsMs);
    const bool met = median(capped.bootMs) <= limit;
    std::printf("  target at 60 fps <= %.0f frames + round trips (%.1f ms): %s, median %.1f ms\n",
                kTargetFrames, limit, met ? "met" : "missed", median(capped.bootMs));
    curl_global_cleanup();
    char targetText[64];
    std::snprintf(targetText, sizeof targetText, "<= %.0f frames + round trips (%.1f ms)", kTargetFrames,
                  limit);
    se::bench::Results results("bench_boot");
    results.add("60 fps: engine start -> first main-menu frame", median(capped.bootMs), "ms")
        .spreadOf(capped.bootMs)
        .target(targetText, met);
    results.add("60 fps: frames drawn", median(capped.frames), "frames").spreadOf(capped.frames);
    results.add("six round trips, plain POSTs, sum", median(tripsMs), "ms").spreadOf(tripsMs);
    results.add("uncapped: engine start -> first main-menu frame", median(uncapped.bootMs), "ms")
        .spreadOf(uncapped.bootMs);
    results.add("60 fps: launcher main -> first main-menu frame", median(capped.launchToMenuMs), "ms")
        .spreadOf(capped.launchToMenuMs);
    return results.finish();
}
