#pragma once

#include <cstddef>

namespace se {

// What the app still has under way, for a host that waits until the app waits for nothing (a
// tour's "wait idle"): a download is done only once its reply was handled, its picture decoded
// and saved on the workers and shown by the task it handed back to the main thread.
struct WorkInFlight {
    size_t requests = 0; // HTTP requests sent whose replies have not been handled yet
    size_t jobs = 0;     // worker-pool jobs queued or running (decodes, saves, file loads)
    size_t tasks = 0;    // functions handed to the main thread and not yet run

    bool idle() const { return requests == 0 && jobs == 0 && tasks == 0; }
};

// Main (GL) thread only. Work moves from a request to a job to a task, and only the last hop
// happens on another thread, so the three are read in that order: a job that hands its result
// over while they are read is seen in one of the two counts, never in neither.
WorkInFlight workInFlight();

} // namespace se
