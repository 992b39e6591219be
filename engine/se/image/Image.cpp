/*
 * Turns encoded or raw bytes into a picture of four bytes a pixel, and writes such pictures out as
 * PNG. The loaders decode or check first and assign the members only on success, so a failed load
 * leaves the previous picture as it was. Each successful load resets the cached opacity, which
 * isOpaque() works out from the alpha bytes when it is next asked.
 */
#include "se/image/Image.h"

#include "se/base/Engine.h"
#include "se/files/FileUtils.h"
#include "se/image/ImageCodecs.h"

#include <cstring>

namespace se {

bool Image::initWithImageData(const uint8_t* data, size_t size) {
    return initWithImageData(data, size, detail::kMaxImagePixels);
}

bool Image::initWithImageData(const uint8_t* data, size_t size, size_t maxPixels) {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    bool ok = false;
    // The leading format test looks at the data, not at a file name; data that neither test
    // accepts leaves ok false.
    if (detail::looksLikePng(data, size))
        ok = detail::decodePng(data, size, w, h, pixels, maxPixels);
    else if (detail::looksLikeJpeg(data, size))
        ok = detail::decodeJpeg(data, size, w, h, pixels, maxPixels);
    if (!ok)
        return false;
    m_width = w;
    m_height = h;
    m_pixels = std::move(pixels);
    m_opacity = Opacity::Unknown;
    isOpaque(); // here, on the thread that decodes, rather than on the one that draws
    return true;
}

bool Image::initWithImageFile(const std::string& path) {
    const auto bytes = Engine::current().files().getData(path);
    return bytes && initWithImageData(bytes->data(), bytes->size());
}

bool Image::initWithRawData(const uint8_t* rgba, int width, int height) {
    // The signs are checked before the casts to size_t, which would turn a negative side into a
    // huge number.
    if (!rgba || width <= 0 || height <= 0 || width > detail::kMaxImageSide ||
        height > detail::kMaxImageSide || size_t(width) * size_t(height) > detail::kMaxImagePixels)
        return false;
    m_width = width;
    m_height = height;
    m_pixels.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
    m_opacity = Opacity::Unknown;
    return true;
}

bool Image::initWithPixels(std::vector<uint8_t>&& rgba, int width, int height) {
    // The buffer must match exactly: 2 x 3 pixels need 24 bytes. A refused buffer has not been
    // moved from, so the caller still has its contents.
    if (width <= 0 || height <= 0 || width > detail::kMaxImageSide || height > detail::kMaxImageSide ||
        size_t(width) * size_t(height) > detail::kMaxImagePixels ||
        rgba.size() != size_t(width) * size_t(height) * 4)
        return false;
    m_width = width;
    m_height = height;
    m_pixels = std::move(rgba);
    m_opacity = Opacity::Unknown;
    return true;
}

bool Image::isOpaque() const {
    if (m_opacity == Opacity::Unknown) {
        // A picture without pixels counts as translucent, and the loop is then skipped.
        bool opaque = !m_pixels.empty();
        // Row by row: the inner loop has no early exit, so it vectorises; a translucent picture
        // usually shows it in its first row.
        const size_t rowBytes = size_t(m_width) * 4;
        for (size_t row = 0; opaque && row < m_pixels.size(); row += rowBytes) {
            // ANDing the alpha bytes keeps 255 only if each of them is 255: a single 254 leaves a
            // cleared bit that later bytes cannot restore.
            uint8_t all = 255;
            for (size_t i = row + 3; i < row + rowBytes; i += 4)
                all &= m_pixels[i];
            opaque = all == 255;
        }
        m_opacity = opaque ? Opacity::Opaque : Opacity::Translucent;
    }
    return m_opacity == Opacity::Opaque;
}

bool Image::saveToFile(const std::string& path) const {
    return !m_pixels.empty() && detail::encodePngFile(path, m_pixels.data(), m_width, m_height);
}

bool Image::saveBottomUpToFile(const uint8_t* rgba, int width, int height, const std::string& path) {
    if (!rgba || width <= 0 || height <= 0)
        return false;
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> flipped(row * static_cast<size_t>(height));
    // With height 3, output rows 0, 1, 2 come from input rows 2, 1, 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(flipped.data() + row * static_cast<size_t>(y),
                    rgba + row * static_cast<size_t>(height - 1 - y), row);
    return detail::encodePngFile(path, flipped.data(), width, height);
}

} // namespace se
