/*
 * Looks textures up by key and, on a miss, loads the image, wraps it in a texture and stores that.
 * The map holds a reference to each texture, while callers get plain pointers.
 */
#include "image/TextureCache.h"

#include "base/Log.h"
#include "image/Image.h"

namespace se {

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

Texture* TextureCache::addImage(const std::string& path) {
    if (path.empty())
        return nullptr; // "no image", not a missing one
    if (Texture* cached = getTextureForKey(path))
        return cached;
    RefPtr<Image> image(new Image());
    image->release(); // the RefPtr holds the only reference
    if (!image->initWithImageFile(path)) {
        SE_ERROR("cannot load image \"%s\"", path.c_str());
        // Nothing is stored for a failure, so the next call tries the file again.
        return nullptr;
    }
    return addImage(image.get(), path);
}

Texture* TextureCache::addImage(Image* image, const std::string& key) {
    if (Texture* cached = getTextureForKey(key))
        return cached;
    // Checked after the lookup, so a null image still finds an existing texture.
    if (!image)
        return nullptr;
    RefPtr<Texture> texture(new Texture());
    texture->release();
    if (!texture->initWithImage(image))
        return nullptr;
    texture->setPath(key);
    // Stored only once initialised, so the map never holds a half-made texture.
    m_textures[key] = texture;
    return texture.get();
}

Texture* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = m_textures.find(key);
    return it == m_textures.end() ? nullptr : it->second.get();
}

void TextureCache::removeTextureForKey(const std::string& key) {
    m_textures.erase(key);
}

void TextureCache::removeAllTextures() {
    m_textures.clear();
}

} // namespace se
