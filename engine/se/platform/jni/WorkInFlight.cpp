/*
 * Gathers three counts of unfinished work from the current engine, read one after another, so they
 * need not describe the same instant.
 */
#include "se/platform/jni/WorkInFlight.h"

#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/WorkerPool.h"
#include "se/net/HttpClient.h"

namespace se {

WorkInFlight workInFlight() {
    WorkInFlight work;
    work.requests = Engine::current().http().getInFlightCount();
    work.jobs = Engine::current().workers().busyCount();
    work.tasks = Engine::current().mainQueue().pendingCount();
    return work;
}

} // namespace se
