/*
 * Computes a window's place from plain numbers, without calling the window system.
 */
#include "platform/sdl/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace se {

WindowBox fitWindowToDisplay(int width, int height, const WindowBox& usable, const WindowBorders& borders) {
    // Sizes of zero or less become 1, which also keeps the divisions below from dividing by zero.
    WindowBox box{0, 0, std::max(1, width), std::max(1, height)};
    if (usable.width <= 0 || usable.height <= 0)
        return box;
    const int roomWide = std::max(1, usable.width - borders.left - borders.right);
    const int roomHigh = std::max(1, usable.height - borders.top - borders.bottom);
    // For 1000 × 2000 in a usable 1920 × 1030 with a 30 high title bar, the scale is 0.5, giving
    // 500 × 1000 at 710, 30.
    const double scale =
        std::min({1.0, double(roomWide) / double(box.width), double(roomHigh) / double(box.height)});
    if (scale < 1.0) {
        // Rounded down, so that the scaled window never overshoots the room by a pixel.
        box.width = std::clamp(int(std::floor(box.width * scale)), 1, roomWide);
        box.height = std::clamp(int(std::floor(box.height * scale)), 1, roomHigh);
    }
    box.x = usable.x + borders.left + (roomWide - box.width) / 2;
    box.y = usable.y + borders.top + (roomHigh - box.height) / 2;
    return box;
}

} // namespace se
