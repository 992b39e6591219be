/*
 * Tracks what has changed in a texture's pixels, through stamps and one half-open range of dirty
 * rows, and fills a texture from an image or with zeroed pixels.
 */
#include "image/Texture.h"

#include <algorithm>
#include <atomic>

namespace se {

void (*Texture::glDeleter)(unsigned name) = nullptr;

Texture::~Texture() {
    if (glName != 0 && glDeleter)
        glDeleter(glName);
}

uint64_t Texture::newContentStamp() {
    // Textures may be made on decoding threads.
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough: the stamps need only differ from each other.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void Texture::markDrawnOnGpu() {
    m_contentStamp = newContentStamp();
}

void Texture::markRowsDirty(int first, int count) {
    ++m_generation;
    m_contentStamp = newContentStamp();
    const int top = std::max(first, 0);
    const int end = std::min(first + std::max(count, 0), getPixelsHigh());
    if (top >= end)
        return;
    // An empty range is replaced, not merged: after clearDirtyRows(), merging rows 10 to 20 with
    // 0, 0 would give 0 to 20.
    if (m_dirtyTop >= m_dirtyEnd) {
        m_dirtyTop = top;
        m_dirtyEnd = end;
    } else {
        m_dirtyTop = std::min(m_dirtyTop, top);
        m_dirtyEnd = std::max(m_dirtyEnd, end);
    }
}

void Texture::clearDirtyRows() {
    m_dirtyTop = m_dirtyEnd = 0;
}

bool Texture::initWithImage(Image* image) {
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0)
        return false;
    m_image = image;
    markDirty();
    return true;
}

bool Texture::initWithSize(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    RefPtr<Image> image(new Image());
    image->release();
    // Four bytes a pixel, multiplied as size_t so that large sizes don't overflow int.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    if (!image->initWithRawData(pixels.data(), width, height))
        return false;
    return initWithImage(image.get());
}

} // namespace se
