#pragma once

#include <optional>
#include <string>

// The rasteriser threads the launcher asks of Mesa's llvmpipe (LP_NUM_THREADS), the software GL
// of a desktop without a GPU: two, or one on a single core. Measured on the main menu at 60 fps,
// two threads draw a 720 x 1280 frame in 11-14 ms; one thread per core of a 15-core machine
// does it in 4-6 ms for 45 % of a core more, and on two cores one thread per core of the machine
// holds 40 MB more and draws no faster (host/README.md). Nothing when the user set their own
// value (`userValue` not null); a driver other than llvmpipe does not read it.
std::optional<std::string> llvmpipeThreads(const char* userValue, int availableCores);
