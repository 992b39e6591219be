#include "se/image/Texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace se {

void (*Texture::glDeleter)(unsigned name) = nullptr;

Texture::~Texture() {
    if (glName != 0 && glDeleter)
        glDeleter(glName);
}

uint64_t Texture::newContentStamp() {
    // Textures may be made on decoding threads.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void Texture::markDrawnOnGpu() {
    m_drawnOnGpu = true;
    m_contentStamp = newContentStamp();
}

void Texture::markRowsDirty(int first, int count) {
    ++m_generation;
    m_contentStamp = newContentStamp();
    const int top = std::max(first, 0);
    const int end = std::min(first + std::max(count, 0), getPixelsHigh());
    if (top >= end)
        return;
    m_writtenEnd = std::max(m_writtenEnd, end);
    if (m_dirtyTop >= m_dirtyEnd) {
        m_dirtyTop = top;
        m_dirtyEnd = end;
    } else {
        m_dirtyTop = std::min(m_dirtyTop, top);
        m_dirtyEnd = std::max(m_dirtyEnd, end);
    }
}

void Texture::setSampledOnlyWhereWritten(bool on) {
    m_sampledOnlyWhereWritten = on;
    if (on) {
        m_writtenEnd = 0;
        clearDirtyRows();
    }
}

void Texture::clearDirtyRows() {
    m_dirtyTop = m_dirtyEnd = 0;
}

bool Texture::initWithImage(Image* image) {
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0)
        return false;
    m_image = image;
    m_width = image->getWidth();
    m_height = image->getHeight();
    m_drawnOnGpu = false; // the next upload replaces what was drawn
    markDirty();
    return true;
}

void Texture::setDropsPixelsAfterUpload(const std::string& file) {
    m_reloadFile = file;
}

void Texture::pixelsUploaded() {
    // A picture drawn into, or filled row by row, has no file that gives its pixels back.
    if (m_reloadFile.empty() || !m_image || m_drawnOnGpu || m_sampledOnlyWhereWritten)
        return;
    m_droppedOpaque = m_image->isOpaque();
    m_image.reset();
}

Image* Texture::loadImage() {
    if (m_image || m_reloadFile.empty())
        return m_image.get();
    RefPtr<Image> image = makeRef<Image>();
    // The same file, the same size: a picture rewritten under another size is not this texture's.
    if (!image->initWithImageFile(m_reloadFile) || image->getWidth() != m_width ||
        image->getHeight() != m_height)
        return nullptr;
    m_image = std::move(image);
    return m_image.get();
}

namespace {
bool sizeFits(int width, int height) {
    return width > 0 && height > 0 && size_t(width) * size_t(height) <= size_t(16384) * 16384;
}
} // namespace

bool Texture::initForGpu(int width, int height) {
    if (!sizeFits(width, height))
        return false;
    m_image.reset();
    m_reloadFile.clear();
    m_width = width;
    m_height = height;
    ++m_generation;
    markDrawnOnGpu();
    return true;
}

bool Texture::initWithSize(int width, int height, const uint8_t (&fill)[4]) {
    if (!sizeFits(width, height))
        return false;
    RefPtr<Image> image = makeRef<Image>();
    // Filled in one pass, whole texels at a time: a 1024 x 1024 page is 4 MB.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    uint32_t texel;
    std::memcpy(&texel, fill, 4);
    uint8_t* out = pixels.data();
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
        std::memcpy(out + i * 4, &texel, 4);
    if (!image->initWithPixels(std::move(pixels), width, height))
        return false;
    return initWithImage(image.get());
}

} // namespace se
