#pragma once

#include "base/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace se {

// Decoded pixels, always 8-bit RGBA, straight alpha, first row at the top.
class Image : public Ref {
public:
    Image() = default;
    // PNG (libpng) or JPEG (libjpeg), detected from the bytes.
    bool initWithImageData(const uint8_t* data, size_t size);
    // The same, refusing from its header alone a picture of more than maxPixels pixels.
    bool initWithImageData(const uint8_t* data, size_t size, size_t maxPixels);
    // An asset name or absolute path, read through FileUtils.
    bool initWithImageFile(const std::string& path);
    bool initWithRawData(const uint8_t* rgba, int width, int height);
    // Takes the pixels over without a copy; false (and nothing kept) when they do not fill width x height.
    bool initWithPixels(std::vector<uint8_t>&& rgba, int width, int height);
    // PNG with its alpha channel.
    bool saveToFile(const std::string& path) const;

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    const uint8_t* getData() const { return m_pixels.data(); }
    uint8_t* getMutableData() { return m_pixels.data(); }
    size_t getDataSize() const { return m_pixels.size(); }

private:
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_pixels;
};

} // namespace se
