#include "se/platform/jni/WorkInFlight.h"

#include "se/core/MainThreadQueue.h"
#include "se/core/WorkerPool.h"
#include "se/net/HttpClient.h"

namespace se {

WorkInFlight workInFlight() {
    WorkInFlight work;
    work.requests = HttpClient::getInstance()->getInFlightCount();
    work.jobs = WorkerPool::shared().busyCount();
    work.tasks = MainThreadQueue::instance().pendingCount();
    return work;
}

} // namespace se
