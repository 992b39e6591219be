#pragma once

#include "se/base/RefPtr.h"
#include "se/image/Texture.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace se {

class Image;

// Textures by key (normally the asset path), each decoded once and kept until removed or, once
// a scene replaces another, until nothing else holds it (releaseUnusedTextures). A picture
// decoded from a file keeps no CPU copy once GL has it (Texture::setDropsPixelsAfterUpload).
// Main thread only; the decoding of addImageAsync runs on the worker pool. One per engine
// (Engine::textures()).
class TextureCache {
public:
    using LoadCallback = std::function<void(Texture*)>;

    // Decodes the file on first use; a missing or undecodable file logs one error line and gives nullptr
    // (an empty name gives nullptr quietly). A file rewritten under the same path keeps its old texture
    // until removeTextureForKey(path). A file still decoding in the background is not decoded again:
    // the call waits for that decode (or takes it over when it has not started yet).
    Texture* addImage(const std::string& path);
    // Wraps already decoded pixels under `key`; an existing texture of that key is returned as it is.
    Texture* addImage(Image* image, const std::string& key);

    // Decodes the file on the worker pool and hands its texture (nullptr on failure, logged as by
    // addImage) to `done` on the main thread, through the main-thread queue. A texture already cached
    // is handed over before the call returns. Asked for again while its decode is under way, the same
    // file is decoded once and every caller gets the one texture. The pixels reach GL on first draw,
    // on the GL thread, as for addImage.
    void addImageAsync(const std::string& path, LoadCallback done);
    // The same, with `done` dropped when `owner` has gone before the texture is ready.
    void addImageAsync(const std::string& path, Ref* owner, LoadCallback done);
    bool isLoading(const std::string& path) const { return m_loading.count(path) != 0; }

    // Held by the cache, or let go of by releaseUnusedTextures and still held elsewhere.
    Texture* getTextureForKey(const std::string& key) const;
    // Also forgets a decode of that key still under way: its texture goes to its callers only.
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // The textures getTextureForKey finds.
    size_t getTextureCount() const;

    // The director calls it once a scene has replaced another: the cache stops holding every
    // texture, so those only the old scene used go now (their GL copy with them). The others
    // (the new scene's, a frame still on screen, any holder's) stay findable by key while they
    // live, and asked for again (addImage) they are held again. A request after one went
    // decodes the file again.
    void releaseUnusedTextures();

private:
    struct Load;

    friend class Engine;
    TextureCache() = default;
    void finishLoad(const std::string& path, const std::shared_ptr<Load>& load);
    // addImage(image, key) with the key's file already found (empty: not a file).
    Texture* addDecoded(Image* image, const std::string& key, const std::string& fullPath);

    // Found alive (held again when it was only let go of), or null.
    Texture* find(const std::string& key);

    std::unordered_map<std::string, RefPtr<Texture>> m_textures;
    // Let go of by releaseUnusedTextures: found while something else holds them.
    std::unordered_map<std::string, WeakRef<Texture>> m_released;
    std::unordered_map<std::string, std::shared_ptr<Load>> m_loading;
};

} // namespace se
