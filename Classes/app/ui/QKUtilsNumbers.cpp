/*
 * Supplies the number helpers of QKUtils: random draws, rounding, distance and angle. The
 * getRandom pair uses the C library's rand, while the getArc4random overloads go through
 * strongRandom32, which asks the engine's seeded source first and the system's only when that
 * declines. Each random overload takes its draw before testing for a zero range, so a zero range
 * still uses one up.
 */
#include "app/ui/QKUtils.h"

#include "se/base/Types.h"
#include "se/core/Random.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#if defined(__APPLE__) || defined(__ANDROID__) || defined(__FreeBSD__) || defined(__OpenBSD__) ||            \
    (defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36)))
#define QK_HAVE_ARC4RANDOM 1
#else
#include <mutex>
#include <random>
#endif

namespace {

// The C library's strong 32-bit source; elsewhere the operating system's, opened once.
uint32_t strongRandom32() {
    uint32_t seeded = 0;
    if (se::drawSeeded(&seeded, sizeof seeded))
        return seeded; // a session's recording or replay: the engine's seeded source
#ifdef QK_HAVE_ARC4RANDOM
    return arc4random();
#else
    static std::mutex mutex;
    static std::random_device device;
    // All callers share the one device, and the standard does not promise that a single object can
    // be called from several threads at once.
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<uint32_t>(device());
#endif
}

int seededRand() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return std::rand();
}

int nonNegative(uint32_t value) {
    const int32_t v = static_cast<int32_t>(value);
    // -INT_MIN does not exist; its magnitude wraps to itself as in two's complement.
    return v < 0 ? static_cast<int32_t>(0u - value) : v;
}

} // namespace

int QKUtils::getRandom(int n) {
    return getRandom(0, n);
}

int QKUtils::getRandom(int start, int count) {
    const int r = seededRand();
    if (count == 0)
        return start;
    // The remainder is never negative; near INT_MAX the sum is held at INT_MAX.
    return static_cast<int>(std::min<long long>(static_cast<long long>(start) + r % count, INT_MAX));
}

int QKUtils::getArc4random(int n) {
    const uint32_t r = strongRandom32();
    return n == 0 ? 0 : nonNegative(r % static_cast<uint32_t>(n));
}

// The range comes first here, the reverse of getRandom(start, count). The sum wraps as unsigned
// and a negative result returns as its magnitude: offset 2 with start -5 gives 3.
int QKUtils::getArc4random(int count, int start) {
    const uint32_t r = strongRandom32();
    const uint32_t offset = count == 0 ? 0u : r % static_cast<uint32_t>(count);
    return nonNegative(offset + static_cast<uint32_t>(start));
}

long QKUtils::getArc4random(long n) {
    const int64_t r = static_cast<int64_t>(strongRandom32());
    if (n == 0)
        return 0;
    return nonNegative(static_cast<uint32_t>(r % static_cast<int64_t>(n)));
}

double QKUtils::Rounding(double x, int digits) {
    const double scale = std::pow(10.0, digits);
    // Halves go upward, not away from zero: with 0 digits 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(x * scale + 0.5) / scale;
}

double QKUtils::getDistance(se::Vec2 a, se::Vec2 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(std::pow(dx, 2) + std::pow(dy, 2));
}

double QKUtils::getAngle(double x1, double y1, double x2, double y2) {
    // Degrees from the first point to the second, between -180 and 180: (0, 0) to (0, 5) gives 90.
    return std::atan2(y2 - y1, x2 - x1) * 180.0 / M_PI;
}
