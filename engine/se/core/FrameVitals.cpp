/*
 * Collects frame timings per screen and condenses them into tallies and JSON. Time reported
 * between frames piles up until addFrame closes the frame, files its total under the current
 * screen's name and tells the listener. Every frame's milliseconds are kept, so percentiles are
 * computed from the full set when a report is asked for. Nothing here locks, so calls must not
 * overlap across threads.
 */
#include "se/core/FrameVitals.h"

#include "se/base/JsonQuote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace se {

namespace {

// Nearest rank: the smallest value with at least p of the values at or below it.
double percentile(const std::vector<float>& sorted, double p) {
    if (sorted.empty())
        return 0;
    // With four samples, p = 0.95 gives ceil(3.8) = 4, the last value, and p = 0.5 gives rank 2,
    // the second. The clamp keeps the index valid when p is 0.
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

void appendTally(std::string& out, const VitalsTally& t) {
    // The format ends with the object's closing brace; the opening one and the optional screen
    // name are written before it.
    char numbers[320];
    std::snprintf(numbers, sizeof numbers,
                  "\"frames\":%lu,\"drawn\":%lu,\"slow\":%lu,\"frozen\":%lu,\"p50Ms\":%.3f,\"p95Ms\":%.3f,"
                  "\"maxMs\":%.3f,\"maxFrame\":%lu}",
                  t.frames, t.drawn, t.slow, t.frozen, t.p50Ms, t.p95Ms, t.maxMs, t.maxFrame);
    out += '{';
    if (!t.screen.empty()) {
        out += "\"screen\":";
        out += jsonQuote(t.screen);
        out += ',';
    }
    out += numbers;
}

} // namespace

void FrameVitals::setScreenNamer(std::function<std::string()> namer) {
    m_namer = std::move(namer);
}

void FrameVitals::setFrameListener(std::function<void(const FrameTiming&, const std::string&)> listener) {
    m_listener = std::move(listener);
}

void FrameVitals::addBetweenFrames(std::int64_t ns) {
    // A negative span counts as zero, so it cannot eat into time already gathered.
    m_between += std::max<std::int64_t>(0, ns);
}

FrameTiming FrameVitals::addFrame(std::int64_t workNs, std::int64_t swapNs, bool drawn) {
    FrameTiming timing;
    timing.frame = ++m_frames;
    timing.betweenNs = m_between;
    timing.workNs = std::max<std::int64_t>(0, workNs);
    timing.swapNs = std::max<std::int64_t>(0, swapNs);
    timing.drawn = drawn;
    // The gathered time now belongs to this frame; the next one starts from zero.
    m_between = 0;

    std::string name = m_namer ? m_namer() : std::string();
    if (name.empty())
        name = "app";
    auto it =
        std::find_if(m_screens.begin(), m_screens.end(), [&](const Screen& s) { return s.name == name; });
    if (it == m_screens.end()) {
        // The maximum starts at -1 so that even a first frame of 0 ms sets it and its frame
        // number.
        m_screens.push_back(Screen{name, {}, 0, -1, 0});
        it = m_screens.end() - 1;
    }
    const auto ms = static_cast<float>(static_cast<double>(timing.totalNs()) / 1e6);
    it->ms.push_back(ms);
    it->drawn += drawn ? 1 : 0;
    // Strictly greater, so among equal times the earliest frame is the one reported.
    if (ms > it->maxMs) {
        it->maxMs = ms;
        it->maxFrame = timing.frame;
    }
    // Runs after the totals are updated, so a listener that asks for a tally finds this frame in
    // it.
    if (m_listener)
        m_listener(timing, it->name);
    return timing;
}

// Takes the samples by value because it sorts them; the stored ones stay in frame order. With no
// samples the percentiles and the maximum are 0.
VitalsTally FrameVitals::tally(const std::string& name, std::vector<float> ms, unsigned long drawn,
                               unsigned long maxFrame) {
    VitalsTally t;
    t.screen = name;
    t.frames = static_cast<unsigned long>(ms.size());
    t.drawn = drawn;
    std::sort(ms.begin(), ms.end());
    // Compared as kept (float): a frame at a limit is not over it.
    for (const float v : ms) {
        t.slow += v > static_cast<float>(kSlowMs) ? 1 : 0;
        t.frozen += v > static_cast<float>(kFrozenMs) ? 1 : 0;
    }
    t.p50Ms = percentile(ms, 0.50);
    t.p95Ms = percentile(ms, 0.95);
    t.maxMs = ms.empty() ? 0 : ms.back();
    t.maxFrame = maxFrame;
    return t;
}

std::vector<VitalsTally> FrameVitals::screens() const {
    std::vector<VitalsTally> out;
    out.reserve(m_screens.size());
    for (const Screen& s : m_screens)
        out.push_back(tally(s.name, s.ms, s.drawn, s.maxFrame));
    return out;
}

VitalsTally FrameVitals::overall() const {
    // Percentiles of separate screens cannot be combined, so the samples themselves are pooled and
    // ranked afresh.
    std::vector<float> all;
    all.reserve(m_frames);
    unsigned long drawn = 0, maxFrame = 0;
    float maxMs = -1;
    for (const Screen& s : m_screens) {
        all.insert(all.end(), s.ms.begin(), s.ms.end());
        drawn += s.drawn;
        if (s.maxMs > maxMs) {
            maxMs = s.maxMs;
            maxFrame = s.maxFrame;
        }
    }
    // The empty name makes appendTally leave out the "screen" key.
    return tally(std::string(), std::move(all), drawn, maxFrame);
}

std::string FrameVitals::toJson() const {
    char limits[64];
    std::snprintf(limits, sizeof limits, "{\"slowMs\":%.1f,\"frozenMs\":%.0f,\"overall\":", kSlowMs,
                  kFrozenMs);
    std::string out = limits;
    appendTally(out, overall());
    out += ",\"screens\":[";
    bool first = true;
    for (const VitalsTally& t : screens()) {
        if (!first)
            out += ',';
        first = false;
        appendTally(out, t);
    }
    out += "]}";
    return out;
}

} // namespace se
