/*
 * Clamps the core count: 0 gives "1", 15 gives "2".
 */
#include "GlThreads.h"

#include <algorithm>

std::optional<std::string> llvmpipeThreads(const char* userValue, int availableCores) {
    if (userValue)
        return std::nullopt;
    return std::to_string(std::clamp(availableCores, 1, 2));
}
