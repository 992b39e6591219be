#pragma once

// The boot chain's six requests as plain HTTP POSTs, one after the other on one connection,
// with the bodies the app sends: the server's share of the boot, without frames or callbacks.

#include "BootRun.h"

#include <array>
#include <string>

namespace sorvane::bench {

struct RoundTrips {
    bool ok = false;
    std::string error;
    std::array<double, 6> ms{};
    double totalMs = 0;
};

// Paths below the base URL, in the order of the chain.
extern const std::array<const char*, 6> kBootPaths;

RoundTrips timeBootRequests(const std::string& baseUrl, const BootIdentity& identity);

} // namespace sorvane::bench
