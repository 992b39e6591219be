#pragma once

#include <optional>
#include <string>
#include <vector>

// Calls of the host class's static methods. Over JNI each takes the same steps: look the method
// up (attaching the thread), skip silently when it is missing, pass strings as new Java strings
// and ints/bools as they are, call, convert a string result, delete every local reference.
// A Java exception that the host method leaves pending is left to the caller's Java frame.
namespace hostcall {

// One argument as the JNI call needs it; strings are converted inside the call.
struct Arg {
    enum class Kind { Int, Bool, String } kind;
    int i = 0;
    bool b = false;
    std::string s;
};

inline Arg arg(int v) {
    return {Arg::Kind::Int, v, false, {}};
}
inline Arg arg(bool v) {
    return {Arg::Kind::Bool, 0, v, {}};
}
// A null pointer is passed as an empty text rather than a null reference.
inline Arg arg(const char* v) {
    return {Arg::Kind::String, 0, false, v ? v : ""};
}

enum class Result { Void, Bool, String };

struct Outcome {
    bool called = false; // false when the method could not be found
    bool boolValue = false;
    std::string stringValue;
};

// Where outbound calls go: the host activity over JNI in the app, a recording stand-in in
// in-process tests. The bridge does not know which one answers.
class Host {
public:
    virtual ~Host() = default;
    virtual Outcome call(const char* method, const char* signature, Result result,
                         const std::vector<Arg>& args) = 0;
};

// The host that answers over JNI; the default.
Host& jniHost();
// Sends every later call to `host` (not owned); nullptr restores the JNI host.
void setHost(Host* host);

Outcome call(const char* method, const char* signature, Result result, const std::vector<Arg>& args);

inline void callVoid(const char* method, const char* signature, const std::vector<Arg>& args = {}) {
    call(method, signature, Result::Void, args);
}
inline bool callBool(const char* method, const char* signature) {
    return call(method, signature, Result::Bool, {}).boolValue;
}
// nullopt when the method could not be found.
inline std::optional<std::string> callString(const char* method, const char* signature) {
    Outcome o = call(method, signature, Result::String, {});
    if (!o.called)
        return std::nullopt;
    return o.stringValue;
}

} // namespace hostcall
