#include "app/shell/HostCall.h"

namespace hostcall {
namespace {

Host* g_installedHost = nullptr;

} // namespace

void setHost(Host* host) {
    g_installedHost = host;
}

Outcome call(const char* method, const char* signature, Result result, const std::vector<Arg>& args) {
    return (g_installedHost ? *g_installedHost : jniHost()).call(method, signature, result, args);
}

} // namespace hostcall
