#include "image/Texture.h"

namespace se {

void (*Texture::glDeleter)(unsigned name) = nullptr;

Texture::~Texture() {
    if (glName != 0 && glDeleter)
        glDeleter(glName);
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
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    if (!image->initWithRawData(pixels.data(), width, height))
        return false;
    return initWithImage(image.get());
}

} // namespace se
