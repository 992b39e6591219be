#include "platform/jni/WorkInFlight.h"

#include "core/MainThreadQueue.h"
#include "core/WorkerPool.h"
#include "net/HttpClient.h"

namespace se {

WorkInFlight workInFlight() {
    WorkInFlight work;
    work.requests = HttpClient::getInstance()->getInFlightCount();
    work.jobs = WorkerPool::shared().busyCount();
    work.tasks = MainThreadQueue::instance().pendingCount();
    return work;
}

} // namespace se
