#pragma once

#include "app/shell/HostCall.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace apptest {

// A stand-in for the host activity in in-process tests: answers from a table and records every
// call with its arguments, in order.
class RecordingHost : public hostcall::Host {
public:
    struct Call {
        std::string method;
        std::vector<hostcall::Arg> args;
        std::string text(size_t i) const { return i < args.size() ? args[i].s : std::string(); }
        int number(size_t i) const { return i < args.size() ? args[i].i : 0; }
        bool flag(size_t i) const { return i < args.size() && args[i].b; }
    };

    // JniAndroidInit answers true; JniGetPackageName "org.sorvane.test", JniGetMemberID
    // "member-1", JniGetVersion "12"; every other method exists and returns nothing.
    RecordingHost();

    void answer(const std::string& method, const std::string& text);
    void answer(const std::string& method, bool value);
    // The host lacks the method: the bridge skips the call, and it is not recorded.
    void remove(const std::string& method);

    // Runs inside each call, after it has been recorded (to answer an alert at once, say).
    std::function<void(const Call&)> onCall;

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> callsTo(const std::string& method) const;
    size_t count(const std::string& method) const;
    // Method names in call order, for a readable failure message.
    std::vector<std::string> methods() const;
    void clear() { m_calls.clear(); }

    hostcall::Outcome call(const char* method, const char* signature, hostcall::Result result,
                           const std::vector<hostcall::Arg>& args) override;

private:
    std::map<std::string, std::string> m_texts;
    std::map<std::string, bool> m_bools;
    std::set<std::string> m_missing;
    std::vector<Call> m_calls;
};

} // namespace apptest
