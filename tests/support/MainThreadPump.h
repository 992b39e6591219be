#pragma once

// Runs main-thread work (HTTP replies, worker results) in a test that has no frame loop of its own,
// as the work arrives: it blocks on the queue instead of sleeping, so nothing depends on how fast
// the machine is. The bound only turns a reply that never comes into a failure.

#include "base/Engine.h"
#include "core/MainThreadQueue.h"

#include <chrono>
#include <functional>

namespace sorvane::test {

inline constexpr std::chrono::seconds kDeliveryBound{60};

// Calls `step` (by default: runs what is queued) each time work is queued, until `done` holds.
// Returns done() at the end; false when the bound passed first.
inline bool deliverUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                         std::chrono::seconds bound = kDeliveryBound) {
    auto& queue = se::Engine::current().mainQueue();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !queue.waitForPending(left))
            return done();
        if (step)
            step();
        else
            queue.runPending();
    }
    return true;
}

} // namespace sorvane::test
