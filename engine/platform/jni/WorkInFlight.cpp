/*
 * Takes the current engine's three work counts one after another, so the result is no single
 * atomic snapshot of them.
 */
#include "platform/jni/WorkInFlight.h"

#include "base/Engine.h"
#include "core/MainThreadQueue.h"
#include "core/WorkerPool.h"
#include "net/HttpClient.h"

namespace se {

WorkInFlight workInFlight() {
    WorkInFlight work;
    work.requests = Engine::current().http().getInFlightCount();
    work.jobs = Engine::current().workers().busyCount();
    work.tasks = Engine::current().mainQueue().pendingCount();
    return work;
}

} // namespace se
