#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace se {

// One frame's time on the GL thread, in nanoseconds.
struct FrameTiming {
    unsigned long frame = 0; // 1, 2, 3, ... every frame stepped, drawn or unchanged
    // The GL thread's work since the previous frame ended that this frame waited for: input and
    // host tasks, posted work (replies), textures sent ahead. Sleep is not counted.
    std::int64_t betweenNs = 0;
    std::int64_t workNs = 0; // the frame's step and drawing, up to the swap
    std::int64_t swapNs = 0; // the swap; 0 for a frame that was unchanged
    bool drawn = false;

    std::int64_t totalNs() const { return betweenNs + workNs + swapNs; }
};

// What one screen's frames (or all of them) came to.
struct VitalsTally {
    std::string screen;       // empty for the whole run
    unsigned long frames = 0; // stepped: drawn or unchanged
    unsigned long drawn = 0;
    unsigned long slow = 0;   // longer than kSlowMs, frozen ones included
    unsigned long frozen = 0; // longer than kFrozenMs
    double p50Ms = 0, p95Ms = 0, maxMs = 0;
    unsigned long maxFrame = 0; // the frame that took maxMs
};

// Frame vitals: every frame's timing, tallied per screen (what the app calls a screen, named
// when the frame has been stepped, so a frame that builds a screen counts for that screen).
// A frame is slow when it misses a 60 Hz display's refresh, frozen when the app looks hung.
// Percentiles are the nearest rank over every frame kept (4 bytes a frame). GL thread only.
class FrameVitals {
public:
    static constexpr double kSlowMs = 16.7;
    static constexpr double kFrozenMs = 700;

    // Names the screen a frame showed; unset or empty: every frame goes under "app".
    void setScreenNamer(std::function<std::string()> namer);
    // Sees every frame as it is added, with its screen (a recorder of the run).
    void setFrameListener(std::function<void(const FrameTiming&, const std::string& screen)> listener);

    // GL-thread work between frames; it is charged to the next frame added.
    void addBetweenFrames(std::int64_t ns);
    // Numbers the frame, adds what ran since the last one, tallies it under its screen and
    // returns it as kept.
    FrameTiming addFrame(std::int64_t workNs, std::int64_t swapNs, bool drawn);

    unsigned long frameCount() const { return m_frames; }
    // Per screen in the order first seen, and the whole run.
    std::vector<VitalsTally> screens() const;
    VitalsTally overall() const;
    // {"slowMs":16.7,"frozenMs":700,"overall":{...},"screens":[{"screen":"...",...},...]}
    std::string toJson() const;

private:
    struct Screen {
        std::string name;
        std::vector<float> ms;
        unsigned long drawn = 0;
        float maxMs = -1;
        unsigned long maxFrame = 0;
    };
    static VitalsTally tally(const std::string& name, std::vector<float> ms, unsigned long drawn,
                             unsigned long maxFrame);

    std::function<std::string()> m_namer;
    std::function<void(const FrameTiming&, const std::string&)> m_listener;
    std::vector<Screen> m_screens;
    std::int64_t m_between = 0;
    unsigned long m_frames = 0;
};

} // namespace se
