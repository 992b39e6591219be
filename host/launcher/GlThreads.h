#pragma once

#include <optional>
#include <string>

// The rasteriser threads the launcher asks of Mesa's llvmpipe (LP_NUM_THREADS), the software GL
// of a desktop without a GPU: two, or one on a single core. Measured on the main menu at 60 fps,
// two threads draw a 720 x 1280 frame in 11-14 ms; llvmpipe's own choice, one thread per core the
// process may use, does it in 4-6 ms on 15 cores for about half a core more (host/README.md).
// Nothing when the user set their own value (`userValue` not null); a driver other than
// llvmpipe does not read it.
std::optional<std::string> llvmpipeThreads(const char* userValue, int availableCores);
