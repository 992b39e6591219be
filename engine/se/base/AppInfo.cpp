#include "se/base/AppInfo.h"

#include <mutex>

namespace se {

namespace {

struct Shared {
    std::mutex mutex;
    AppInfo info;
};

Shared& shared() {
    static Shared* s = new Shared(); // never destroyed: threads may still ask at exit
    return *s;
}

} // namespace

void setAppInfo(const AppInfo& info) {
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().info = info;
}

AppInfo getAppInfo() {
    std::lock_guard<std::mutex> lock(shared().mutex);
    return shared().info;
}

} // namespace se
