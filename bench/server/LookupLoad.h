#pragma once

#include "ProcessCost.h"
#include "ReferenceServer.h"

#include <chrono>
#include <vector>

namespace sorvane::bench {

// One measured stretch of a look-up load: the replies that came in it, its length, and what the
// server process spent meanwhile.
struct LookupWindow {
    long long requests = 0;
    double seconds = 0;
    ProcessCost cost;
};

struct LookupRun {
    std::vector<LookupWindow> windows;
    long long failures = 0; // a reply missing, late or not result 1
};

// `clients` threads, each on one kept-alive connection, sending member look-ups of known members
// one after the other (each waits for its reply); after `warmUp`, `windows` stretches of `window`.
LookupRun runLookups(test::ReferenceServer& server, int clients, int windows,
                     std::chrono::milliseconds window, std::chrono::milliseconds warmUp);

} // namespace sorvane::bench
