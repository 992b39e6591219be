#pragma once

#include "se/render/FrameRecording.h"
#include "se/render/PixelRect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace se {

// Where a frame's picture can differ from the last frame drawn. Each frame is a list of draws
// (quads with their texture contents, blend, clip and mask; the clear); a pixel whose draws, in
// order, are the same in both frames shows the same colour. The two lists are matched (a common
// subsequence: equal draws in the same order), and what is left over on either side is the
// damage: where a draw moved, faded, changed texture, appeared or went, and with it whatever was
// drawn over it there, since that is redrawn too when the area is. Clip and mask changes show up
// as changed draws.
class FrameDamage {
public:
    // At most this many areas; more are merged into the nearest.
    static constexpr size_t kMaxAreas = 6;

    // The areas of `frame` to redraw so that the target shows it, if it now holds the last frame
    // passed to accept(); empty when the two look the same. A frame of another size, or one after
    // forget(), is the whole frame.
    void compute(const FrameRecording& frame, std::vector<PixelRect>& areas);
    // The frame last computed is now what the target shows.
    void accept();
    // Nothing is known of what the target shows.
    void forget() { m_known = false; }

private:
    // A draw kept past its recording (which the next frame records over).
    struct Item {
        FrameRecording::Draw draw; // draw.quad left null: the recording's quads move
        Quad quad;                 // a copy of the draw's quad, zeros for a clear
        bool hasQuad = false;
        PixelRect pixels; // those it may change
        uint64_t hash;
    };
    void listItems(const FrameRecording& frame, std::vector<Item>& items);
    static uint64_t hashOf(const Item& item);
    static bool same(const Item& a, const Item& b);
    // Marks the items of a and b that are in the common subsequence found.
    void match(const std::vector<Item>& a, const std::vector<Item>& b);
    bool diffMiddle(size_t aFrom, size_t aTo, size_t bFrom, size_t bTo);

    std::vector<FrameRecording::Draw> m_draws;
    std::vector<Item> m_shown, m_next;
    int m_shownWidth = 0, m_shownHeight = 0, m_nextWidth = 0, m_nextHeight = 0;
    bool m_known = false;
    std::vector<char> m_matchedA, m_matchedB;
    std::vector<std::vector<int>> m_trace;
    std::vector<int> m_front;
};

// Adds `box` to the areas, keeping them at most `limit`: it joins an area it touches (and the
// areas the grown one then touches join it), or becomes one, or else joins the area it grows least.
void addDamage(std::vector<PixelRect>& areas, const PixelRect& box, size_t limit);

} // namespace se
