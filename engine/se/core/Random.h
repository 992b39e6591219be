#pragma once

#include <cstddef>
#include <cstdint>

namespace se {

// The one source of random numbers that a session seeds: while seeded, every random number the
// engine and the app draw comes from it, so that a replay draws the same ones. Unseeded (the
// normal run), drawSeeded returns false and the caller uses its own strong source.
void seedRandom(uint64_t seed);
void unseedRandom();
// Fills `out` from the seeded source; false (nothing written) when it is not seeded. Any thread.
bool drawSeeded(void* out, size_t size);

} // namespace se
