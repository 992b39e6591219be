#pragma once

#include "se/base/Ref.h"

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
    // PNG with its alpha channel. Written beside the target, as partialFileName(path, this
    // process, n), and renamed over it, so a reader never sees half a file.
    bool saveToFile(const std::string& path) const;
    // Pixels whose first row is the picture's bottom one (as GL reads them back), saved as
    // saveToFile saves, first row at the top.
    static bool saveBottomUpToFile(const uint8_t* rgba, int width, int height, const std::string& path);

    // The name a save writes to before it renames: "PATH.part<PID>-<n>".
    static std::string partialFileName(const std::string& path, long pid, unsigned n);
    // Whether a file name has that form (a save's unfinished file, of any process).
    static bool isPartialFileName(const std::string& name);
    // Removes, from the folder, the unfinished files of saves that other processes left behind
    // (killed mid-write); this process's own are left alone. How many went.
    static size_t removeLeftoverPartialFiles(const std::string& folder);

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    const uint8_t* getData() const { return m_pixels.data(); }
    // Writes through it must be done before the next isOpaque, which then looks at the pixels again.
    uint8_t* getMutableData() {
        m_opacity = Opacity::Unknown;
        return m_pixels.data();
    }
    size_t getDataSize() const { return m_pixels.size(); }
    // Every pixel's alpha is 255 (false when empty). Worked out once from the pixels: a decoded
    // picture at its decode, on the decoding thread; others at the first call.
    bool isOpaque() const;

private:
    enum class Opacity : uint8_t { Unknown, Opaque, Translucent };

    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_pixels;
    mutable Opacity m_opacity = Opacity::Unknown;
};

} // namespace se
