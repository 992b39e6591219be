/*
 * Turns a benchmark's figures into RESULT and MISSED lines and an exit status. Results owns the
 * figures, the chained setters fill in their optional parts, and finish() prints them through
 * json() and describe(). Targets are judged when they are set, so a baseline or ratio must be
 * given before ratioAtMost().
 */
#include "Results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace se::bench {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the control
        // character test below without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c; // UTF-8 passes through as it is
        }
    }
    return out + '"';
}

// JSON has no NaN or infinity: such a figure is written as null.
std::string number(double value) {
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string formatted(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

} // namespace

// Takes its own copy because it sorts, so the caller's runs keep their order. No runs give NaN,
// which number() writes as null.
double median(std::vector<double> runs) {
    if (runs.empty())
        return std::nan("");
    std::sort(runs.begin(), runs.end());
    const size_t n = runs.size();
    // Four sorted runs average indexes 1 and 2; five take index 2.
    return n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
}

Figure::Figure(std::string name, double value, std::string unit)
    : m_name(std::move(name)), m_unit(std::move(unit)), m_value(value) {}

Figure& Figure::baseline(std::string name, double value) {
    m_baselineName = std::move(name);
    m_baseline = value;
    return *this;
}

Figure& Figure::ratio(double ratio) {
    m_ratio = ratio;
    return *this;
}

Figure& Figure::spread(double min, double max) {
    m_min = min;
    m_max = max;
    return *this;
}

Figure& Figure::spreadOf(const std::vector<double>& runs) {
    // No runs leave the spread and the run count unset, so json() omits both.
    if (runs.empty())
        return *this;
    const auto [lo, hi] = std::minmax_element(runs.begin(), runs.end());
    m_runs = static_cast<int>(runs.size());
    return spread(*lo, *hi);
}

Figure& Figure::runs(int count) {
    m_runs = count;
    return *this;
}

Figure& Figure::cpuMs(double ms) {
    m_cpuMs = ms;
    return *this;
}

// Text and result are set together; json() relies on this when it reads m_met after testing only
// m_target.
Figure& Figure::target(std::string text, bool met) {
    m_target = std::move(text);
    m_met = met;
    return *this;
}

Figure& Figure::atMost(double limit) {
    // A limit of 400 with unit ms reads "<= 400 ms". A NaN value compares false and so counts as
    // missed.
    return target("<= " + formatted(limit) + (m_unit.empty() ? "" : " " + m_unit), m_value <= limit);
}

Figure& Figure::atLeast(double limit) {
    return target(">= " + formatted(limit) + (m_unit.empty() ? "" : " " + m_unit), m_value >= limit);
}

Figure& Figure::ratioAtMost(double limit) {
    // A ratio given outright wins over value / baseline. With neither, or with a zero baseline,
    // there is no ratio and the target is missed. A value of 150 against a baseline of 100 gives
    // 1.5.
    const std::optional<double> r =
        m_ratio ? m_ratio
                : (m_baseline && *m_baseline != 0 ? std::optional(m_value / *m_baseline) : std::nullopt);
    return target("ratio <= " + formatted(limit), r && *r <= limit);
}

std::string Figure::json(const std::string& bench) const {
    std::string out = "{\"bench\":" + quoted(bench) + ",\"figure\":" + quoted(m_name) +
                      ",\"value\":" + number(m_value) + ",\"unit\":" + quoted(m_unit);
    if (m_baseline)
        out += ",\"baseline\":{\"name\":" + quoted(m_baselineName.value_or("")) +
               ",\"value\":" + number(*m_baseline) + "}";
    // Same precedence as in ratioAtMost(); a zero baseline is still printed above, but without a
    // ratio.
    if (m_ratio)
        out += ",\"ratio\":" + number(*m_ratio);
    else if (m_baseline && *m_baseline != 0)
        out += ",\"ratio\":" + number(m_value / *m_baseline);
    if (m_target)
        out += ",\"target\":" + quoted(*m_target) + ",\"met\":" + (*m_met ? "true" : "false");
    if (m_min && m_max)
        out += ",\"spread\":[" + number(*m_min) + "," + number(*m_max) + "]";
    if (m_runs)
        out += ",\"runs\":" + std::to_string(*m_runs);
    if (m_cpuMs)
        out += ",\"cpu_ms\":" + number(*m_cpuMs);
    return out + "}";
}

std::string Figure::describe() const {
    std::string out = m_name + " " + formatted(m_value) + (m_unit.empty() ? "" : " " + m_unit);
    if (m_ratio || (m_baseline && *m_baseline != 0))
        out += " (ratio " + formatted(m_ratio ? *m_ratio : m_value / *m_baseline) + ")";
    if (m_target)
        out += ", target " + *m_target;
    return out;
}

Results::Results(std::string bench) : m_bench(std::move(bench)) {}

Figure& Results::add(std::string name, double value, std::string unit) {
    // A deque does not move its elements when it grows at the end, so references returned earlier
    // stay usable; a vector would break them.
    return m_figures.emplace_back(std::move(name), value, std::move(unit));
}

int Results::finish(bool ok) {
    bool missed = false;
    for (const Figure& figure : m_figures)
        std::printf("RESULT %s\n", figure.json(m_bench).c_str());
    // A second pass, so the MISSED lines follow all of the RESULT lines.
    for (const Figure& figure : m_figures)
        if (figure.missed()) {
            std::printf("MISSED: %s: %s\n", m_bench.c_str(), figure.describe().c_str());
            missed = true;
        }
    std::fflush(stdout);
    return missed || !ok ? 1 : 0;
}

} // namespace se::bench
