/*
 * Keeps one process-wide generator behind a mutex: seeding sets its state and switches it on, and
 * each draw advances that state, so the same seed and the same sequence of draw sizes give the
 * same bytes.
 */
#include "se/core/Random.h"

#include <cstring>
#include <mutex>

namespace se {

namespace {

struct SeededSource {
    std::mutex mutex;
    bool seeded = false;
    uint64_t state = 0;
};

SeededSource& source() {
    static SeededSource* s = new SeededSource();
    return *s;
}

// splitmix64: small, fast and the same on every machine.
uint64_t next(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

} // namespace

void seedRandom(uint64_t seed) {
    std::lock_guard<std::mutex> lock(source().mutex);
    source().seeded = true;
    source().state = seed;
}

void unseedRandom() {
    std::lock_guard<std::mutex> lock(source().mutex);
    source().seeded = false;
}

bool drawSeeded(void* out, size_t size) {
    SeededSource& s = source();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.seeded)
        return false;
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        const uint64_t v = next(s.state);
        // A request for 12 bytes copies 8 from one value and 4 from the next; the rest of that
        // value is dropped.
        const size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(bytes, &v, n);
        bytes += n;
        size -= n;
    }
    return true;
}

} // namespace se
