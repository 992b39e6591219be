/*
 * Routes each host call to the installed host, or to the JNI host when none is set. While a
 * session is active it stands in between: the arguments become a JSON list, and the session either
 * supplies the answer or is handed the real one afterwards. Otherwise the call goes straight
 * through and no JSON is built.
 */
#include "app/shell/HostCall.h"

#include "se/platform/jni/Session.h"

namespace hostcall {
namespace {

Host* g_installedHost = nullptr;

// Keeps the argument order but not the Kind tags: arg(3) and arg(true) give [3, true].
Json::Value sessionArgs(const std::vector<Arg>& args) {
    Json::Value list(Json::arrayValue);
    for (const Arg& a : args) {
        switch (a.kind) {
        case Arg::Kind::Int:
            list.append(a.i);
            break;
        case Arg::Kind::Bool:
            list.append(a.b);
            break;
        case Arg::Kind::String:
            list.append(a.s);
            break;
        }
    }
    return list;
}

} // namespace

void setHost(Host* host) {
    g_installedHost = host;
}

// A session sees every call with its answer: a recording notes them, a replay answers them from
// the recording instead of the host (and checks each against the recorded one).
Outcome call(const char* method, const char* signature, Result result, const std::vector<Arg>& args) {
    if (se::session::active()) {
        const Json::Value list = sessionArgs(args);
        Json::Value answer;
        Outcome out;
        if (se::session::answerHostCall(method, list, out.called, answer)) {
            // An answer of another JSON type, null included, reads as false and an empty text.
            out.boolValue = answer.isBool() && answer.asBool();
            out.stringValue = answer.isString() ? answer.asString() : std::string();
            return out;
        }
        out = (g_installedHost ? *g_installedHost : jniHost()).call(method, signature, result, args);
        // A missing method is noted as null like a Void call; out.called tells the two apart.
        const Json::Value value = !out.called                ? Json::Value()
                                  : result == Result::Bool   ? Json::Value(out.boolValue)
                                  : result == Result::String ? Json::Value(out.stringValue)
                                                             : Json::Value();
        se::session::noteHostCall(method, list, out.called, value);
        return out;
    }
    return (g_installedHost ? *g_installedHost : jniHost()).call(method, signature, result, args);
}

} // namespace hostcall
