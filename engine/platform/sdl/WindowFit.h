#pragma once

namespace se {

// A rectangle of the window system's units (points), origin top-left.
struct WindowBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowBox&) const = default;
};

// What the window system draws around a window's drawing area (title bar, frame).
struct WindowBorders {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Where a window with a drawing area of width × height goes on a display whose usable area
// (without panels and docks) is `usable`: centred, at its own size when it fits with its borders,
// otherwise scaled down, keeping its shape, until it does, so that the title bar and every part of
// the picture are on the display. The box is the drawing area's. A usable area of no size
// (unknown) keeps the size, at 0, 0.
WindowBox fitWindowToDisplay(int width, int height, const WindowBox& usable, const WindowBorders& borders);

} // namespace se
