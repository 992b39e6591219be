#pragma once

#include "base/RefPtr.h"
#include "image/Texture.h"

#include <string>
#include <unordered_map>

namespace se {

class Image;

// Textures by key (normally the asset path), each decoded once and kept until removed.
// Main thread only.
class TextureCache {
public:
    static TextureCache& instance();

    // Decodes the file on first use; a missing or undecodable file logs one error line and gives nullptr
    // (an empty name gives nullptr quietly). A file rewritten under the same path keeps its old texture
    // until removeTextureForKey(path).
    Texture* addImage(const std::string& path);
    // Wraps already decoded pixels under `key`; an existing texture of that key is returned as it is.
    Texture* addImage(Image* image, const std::string& key);
    Texture* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    size_t getTextureCount() const { return m_textures.size(); }

private:
    TextureCache() = default;
    std::unordered_map<std::string, RefPtr<Texture>> m_textures;
};

} // namespace se
