// One machine-readable form for every benchmark's figures: each figure is printed as a line
// `RESULT {json}` beside the benchmark's own output, which ./do bench collects into
// bench/RESULTS.md; a missed target also prints `MISSED: …` and makes finish() return 1.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace se::bench {

// The median of a benchmark's runs (the mean of the middle two for an even count).
double median(std::vector<double> runs);

class Figure {
public:
    Figure(std::string name, double value, std::string unit);

    // What the figure is set against, measured in the same run; the ratio is value / baseline
    // unless given.
    Figure& baseline(std::string name, double value);
    Figure& ratio(double ratio);
    // The spread over the runs the figure is the median (or total) of.
    Figure& spread(double min, double max);
    Figure& spreadOf(const std::vector<double>& runs);
    Figure& runs(int count);
    // Process CPU time where the benchmark measures it, in milliseconds.
    Figure& cpuMs(double ms);
    // A target: its text as a reader sees it, and whether it was met.
    Figure& target(std::string text, bool met);
    Figure& atMost(double limit);      // value <= limit
    Figure& atLeast(double limit);     // value >= limit
    Figure& ratioAtMost(double limit); // ratio <= limit (a baseline first)

    const std::string& name() const { return m_name; }
    bool missed() const { return m_met && !*m_met; }
    std::string json(const std::string& bench) const;
    std::string describe() const; // "wall ratio 1.45 ×, target ≤ 1.30"

private:
    std::string m_name, m_unit;
    double m_value;
    std::optional<std::string> m_baselineName;
    std::optional<double> m_baseline, m_ratio, m_min, m_max, m_cpuMs;
    std::optional<int> m_runs;
    std::optional<std::string> m_target;
    std::optional<bool> m_met;
};

class Results {
public:
    explicit Results(std::string bench);

    // The figure stays valid (and is printed by finish()) for the life of this object.
    Figure& add(std::string name, double value, std::string unit);

    // Prints every figure's RESULT line and a MISSED line for each missed target; returns the
    // exit status: 1 when a target was missed or `ok` (the benchmark's other checks) is false.
    int finish(bool ok = true);

private:
    std::string m_bench;
    std::deque<Figure> m_figures;
};

} // namespace se::bench
