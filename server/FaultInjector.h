#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sorvane::server {

// Faults that tests arm through the control endpoint: the next `count` requests to a path get
// the fault instead of their normal handling (nothing of the request is performed).
class FaultInjector {
public:
    enum class Mode { Drop, Http500, Result };

    struct Fault {
        Mode mode = Mode::Drop;
        int result = 0; // the "result" member sent in Mode::Result
    };

    static std::optional<Mode> parseMode(const std::string& text);

    // `path` is below the base URL, e.g. "AppsADS/AppsADS.jsp"; a later arm replaces an earlier one.
    void arm(const std::string& path, Fault fault, int count);
    // The fault for this request, if one is armed; counts it down.
    std::optional<Fault> take(const std::string& path);
    void reset();

private:
    struct Armed {
        Fault fault;
        int remaining = 0;
    };
    std::mutex m_mutex;
    std::map<std::string, Armed> m_armed;
};

} // namespace sorvane::server
