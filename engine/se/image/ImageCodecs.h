#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace se::detail {

// Larger pictures are refused rather than allocated.
inline constexpr int kMaxImageSide = 16384;
inline constexpr size_t kMaxImagePixels = size_t(8192) * 8192;

// Decoders into 8-bit RGBA rows, top row first; false (and no output) on any fault, and for a
// picture whose header announces more than maxPixels, before any row is decoded.
bool decodePng(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
               size_t maxPixels = kMaxImagePixels);
bool decodeJpeg(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
                size_t maxPixels = kMaxImagePixels);
bool encodePngFile(const std::string& path, const uint8_t* rgba, int width, int height);

bool looksLikePng(const uint8_t* data, size_t size);
bool looksLikeJpeg(const uint8_t* data, size_t size);

} // namespace se::detail
