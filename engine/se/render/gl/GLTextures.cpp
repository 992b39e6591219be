/*
 * Keeps each Texture's GL name and pixels in step with its CPU image. A texture carries a name and
 * the generation last uploaded, while one shared map records which texture owns which name in the
 * current context. A name counts only if the map agrees, which is how names left from a destroyed
 * context are recognised. The generation ~0u marks a texture with nothing uploaded yet.
 */
#include "se/render/gl/GLTextures.h"

#include "se/image/Image.h"
#include "se/image/Texture.h"
#include "se/render/gl/GLHeaders.h"

#include <algorithm>
#include <unordered_map>

namespace se::gl {

namespace {
// Which texture owns each name in the current context. Main (GL) thread only.
std::unordered_map<unsigned, Texture*>& owners() {
    static std::unordered_map<unsigned, Texture*> map;
    return map;
}

// Names not in the map are ignored: after a context change the same number may belong to nobody,
// or to another texture.
void deleteName(unsigned name) {
    if (owners().erase(name))
        glDeleteTextures(1, &name);
}
} // namespace

unsigned textureNameFor(Texture* texture) {
    if (texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0)
        return 0;
    auto& map = owners();
    if (texture->glName != 0) {
        auto it = map.find(texture->glName);
        if (it == map.end() || it->second != texture) {
            // A name from a context that is gone, or never ours.
            texture->glName = 0;
            texture->uploadedGeneration = ~0u;
        }
    }
    // This early return binds nothing, whereas the upload path leaves the texture bound, so
    // callers can't rely on the binding.
    if (texture->uploadedGeneration == texture->getGeneration() && texture->glName != 0)
        return texture->glName;
    // Pixels dropped after an earlier upload come back from their file.
    Image* image = texture->loadImage();
    if (!image)
        return 0;
    if (texture->glName == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        if (name == 0)
            return 0;
        texture->glName = name;
        texture->uploadedGeneration = ~0u;
        map[name] = texture;
        Texture::glDeleter = &deleteName;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int width = image->getWidth(), height = image->getHeight();
    // Changed rows run from top up to but not including end. With width 4, top 2 and end 5, three
    // rows are sent, starting 2 * 4 * 4 = 32 bytes into the image.
    const int top = texture->getDirtyTop(), end = texture->getDirtyEnd();
    if (texture->uploadedGeneration == ~0u && texture->isSampledOnlyWhereWritten()) {
        // Storage first, then only the rows written so far: a glyph page is mostly blank.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (const int written = std::min(texture->getWrittenEnd(), height); written > 0)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, written, GL_RGBA, GL_UNSIGNED_BYTE,
                            image->getData());
    } else if (texture->uploadedGeneration == ~0u || (top == 0 && end == height)) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->getData());
    } else if (top < end) {
        // Whole rows are contiguous in the picture, so the changed band is one sub-upload.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, end - top, GL_RGBA, GL_UNSIGNED_BYTE,
                        image->getData() + size_t(top) * size_t(width) * 4);
    }
    // Recorded only after the uploads above have finished reading the image; from here the next
    // call returns the name at once until the generation moves.
    texture->uploadedGeneration = texture->getGeneration();
    texture->clearDirtyRows();
    texture->pixelsUploaded();
    return texture->glName;
}

bool isUploaded(const Texture* texture) {
    if (texture->glName == 0 || texture->uploadedGeneration != texture->getGeneration())
        return false;
    const auto it = owners().find(texture->glName);
    return it != owners().end() && it->second == texture;
}

void adoptTextureName(Texture* texture, unsigned name) {
    auto& map = owners();
    // The old name is deleted only if the map says this texture owns it; adopting the same name
    // again deletes nothing.
    if (texture->glName != 0 && texture->glName != name) {
        auto it = map.find(texture->glName);
        if (it != map.end() && it->second == texture)
            deleteName(texture->glName);
    }
    texture->glName = name;
    // Matching the generation makes textureNameFor return the adopted name without loading an
    // image.
    texture->uploadedGeneration = texture->getGeneration();
    texture->clearDirtyRows();
    map[name] = texture;
    Texture::glDeleter = &deleteName;
}

// No GL delete is needed, as the names go with the context. The map holds plain pointers that are
// written through here, so a texture must have left it before it is freed.
void contextWillBeDestroyed() {
    auto& map = owners();
    for (auto& [name, texture] : map) {
        texture->glName = 0;
        texture->uploadedGeneration = ~0u;
    }
    map.clear();
}

unsigned liveTextureCount() {
    return static_cast<unsigned>(owners().size());
}

} // namespace se::gl
