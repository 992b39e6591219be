/*
 * Plays the host from tables keyed by method name and logs what it was asked. A test fills the
 * tables with answer and remove, the app's requests arrive through call, and the queries scan the
 * log that call appends to.
 */
#include "RecordingHost.h"

namespace apptest {

RecordingHost::RecordingHost() {
    answer("JniAndroidInit", true);
    // The std::string is needed: a bare literal would convert to bool and pick the other overload.
    answer("JniGetPackageName", std::string("org.sorvane.test"));
    answer("JniGetMemberID", std::string("member-1"));
    answer("JniGetVersion", std::string("12"));
}

void RecordingHost::answer(const std::string& method, const std::string& text) {
    // Answering also brings back a method that was removed.
    m_missing.erase(method);
    m_texts[method] = text;
}

void RecordingHost::answer(const std::string& method, bool value) {
    m_missing.erase(method);
    m_bools[method] = value;
}

void RecordingHost::remove(const std::string& method) {
    // The stored answers stay in their tables; the set only hides them.
    m_missing.insert(method);
}

std::vector<RecordingHost::Call> RecordingHost::callsTo(const std::string& method) const {
    std::vector<Call> out;
    for (const Call& c : m_calls)
        if (c.method == method)
            out.push_back(c);
    return out;
}

size_t RecordingHost::count(const std::string& method) const {
    size_t n = 0;
    for (const Call& c : m_calls)
        n += c.method == method;
    return n;
}

std::vector<std::string> RecordingHost::methods() const {
    std::vector<std::string> out;
    out.reserve(m_calls.size());
    for (const Call& c : m_calls)
        out.push_back(c.method);
    return out;
}

hostcall::Outcome RecordingHost::call(const char* method, const char*, hostcall::Result result,
                                      const std::vector<hostcall::Arg>& args) {
    hostcall::Outcome out;
    if (m_missing.count(method))
        return out;
    out.called = true;
    if (result == hostcall::Result::Bool) {
        auto it = m_bools.find(method);
        // With no bool stored the answer is false, yet the call still counts as made and is
        // recorded.
        out.boolValue = it != m_bools.end() && it->second;
    } else if (result == hostcall::Result::String) {
        auto it = m_texts.find(method);
        if (it != m_texts.end())
            out.stringValue = it->second;
    }
    m_calls.push_back({method, args});
    if (onCall) {
        // A copy: the handler may make further calls, which grow the record.
        const Call recorded = m_calls.back();
        // The outcome is already filled in, so an answer() made by the handler affects later
        // calls, not this one.
        onCall(recorded);
    }
    return out;
}

} // namespace apptest
