/*
 * Keeps a table of armed faults by path, guarded by one mutex: arm() fills it, take() uses it up
 * request by request, reset() empties it.
 */
#include "FaultInjector.h"

namespace sorvane::server {

std::optional<FaultInjector::Mode> FaultInjector::parseMode(const std::string& text) {
    if (text == "drop")
        return Mode::Drop;
    if (text == "http500")
        return Mode::Http500;
    if (text == "result")
        return Mode::Result;
    return std::nullopt;
}

void FaultInjector::arm(const std::string& path, Fault fault, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A count of zero or less disarms the path.
    if (count <= 0)
        m_armed.erase(path);
    else
        m_armed[path] = Armed{fault, count};
}

std::optional<FaultInjector::Fault> FaultInjector::take(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_armed.find(path);
    if (it == m_armed.end())
        return std::nullopt;
    const Fault fault = it->second.fault;
    // Armed with count 2, the first take() leaves 1 and the second removes the entry.
    if (--it->second.remaining <= 0)
        m_armed.erase(it);
    return fault;
}

void FaultInjector::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed.clear();
}

} // namespace sorvane::server
