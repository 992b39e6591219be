#pragma once

#include <cstdint>
#include <string>

namespace se::gl {

// RGBA8 pixels of a framebuffer's rectangle, bottom row first (GL's order). Restores the
// framebuffer binding. False for an empty or negative rectangle, or on a GL error.
bool readPixels(unsigned framebuffer, int x, int y, int width, int height, uint8_t* rgba);

// A whole framebuffer of width × height written as a PNG with its first row at the top.
bool savePixelsToPng(unsigned framebuffer, int width, int height, const std::string& path);

} // namespace se::gl
