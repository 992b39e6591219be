#include "se/core/Clock.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace se {

namespace {
std::atomic<bool> g_driven{false};
// Microseconds stepped; starts a day in, clear of the zero that some code takes for "never".
std::atomic<long long> g_steppedUs{86'400'000'000LL};
} // namespace

long long clockMs() {
    if (g_driven.load())
        return g_steppedUs.load() / 1000;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void driveClock(bool driven) {
    g_steppedUs.store(86'400'000'000LL);
    g_driven.store(driven);
}

void advanceClock(double seconds) {
    g_steppedUs.fetch_add(std::llround(seconds * 1e6));
}

} // namespace se
