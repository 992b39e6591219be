#include "se/image/TextureCache.h"

#include "se/base/Engine.h"
#include "se/base/Log.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/WorkerPool.h"
#include "se/files/FileUtils.h"
#include "se/image/Image.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace se {

// One file being decoded. The decode is done by whoever takes it first: a worker, or the main
// thread when addImage needs the picture before a worker has started on it.
struct TextureCache::Load {
    enum class State { Queued, Decoding, Done };
    std::string fullPath; // resolved on the main thread: workers never read FileUtils' search path
    // The hand-over key of the decode: the texture reaches the main thread under the same key
    // whoever decodes it, so that a session's replay finds it where the recording ran it.
    MainThreadQueue::Key key;
    std::mutex mutex;
    std::condition_variable done;
    State state = State::Queued;
    RefPtr<Image> image;                 // set by the decoder before Done; then the main thread's
    std::vector<LoadCallback> callbacks; // main thread only
    bool reported = false;               // main thread only: the failure was logged by addImage
};

namespace {

RefPtr<Image> decodeFile(const std::string& fullPath) {
    RefPtr<Image> image = makeRef<Image>();
    if (fullPath.empty() || !image->initWithImageFile(fullPath))
        return {};
    return image;
}

} // namespace

TextureCache& Engine::textures() {
    return service<TextureCache>(Slot::Textures, [] { return new TextureCache(); });
}

Texture* TextureCache::addImage(const std::string& path) {
    SE_ASSERT_MAIN_THREAD();
    if (path.empty())
        return nullptr; // "no image", not a missing one
    if (Texture* cached = find(path))
        return cached;
    RefPtr<Image> image;
    std::string fullPath;
    if (auto it = m_loading.find(path); it != m_loading.end()) {
        const std::shared_ptr<Load> load = it->second;
        fullPath = load->fullPath;
        std::unique_lock<std::mutex> lock(load->mutex);
        if (load->state == Load::State::Queued) {
            load->state = Load::State::Decoding;
            lock.unlock();
            RefPtr<Image> decoded = decodeFile(load->fullPath);
            lock.lock();
            load->image = std::move(decoded);
            load->state = Load::State::Done;
            // The worker finds it taken; the callers still hear from the queue, not from in here,
            // under the key the worker's post would have had.
            MainThreadQueue::KeyScope scope(load->key);
            Engine::current().mainQueue().post([this, path, load] { finishLoad(path, load); });
        }
        load->done.wait(lock, [&] { return load->state == Load::State::Done; });
        image = load->image;
    } else {
        fullPath = Engine::current().files().fullPathForFilename(path);
        image = decodeFile(fullPath);
    }
    if (!image) {
        SE_ERROR("cannot load image \"%s\"", path.c_str());
        if (auto it = m_loading.find(path); it != m_loading.end())
            it->second->reported = true; // its callers hear of the failure without a second line
        return nullptr;
    }
    return addDecoded(image.get(), path, fullPath);
}

namespace {

// A texture of the picture under `key`; when the key names a file (`fullPath`: an asset, a saved
// download) its CPU pixels go once GL has them, as that file gives them back.
RefPtr<Texture> newTexture(Image* image, const std::string& key, const std::string& fullPath) {
    RefPtr<Texture> texture = makeRef<Texture>();
    if (!texture->initWithImage(image))
        return {};
    texture->setPath(key);
    texture->setDropsPixelsAfterUpload(fullPath);
    return texture;
}

} // namespace

Texture* TextureCache::addImage(Image* image, const std::string& key) {
    SE_ASSERT_MAIN_THREAD();
    if (Texture* cached = find(key))
        return cached;
    return image ? addDecoded(image, key, Engine::current().files().fullPathForFilename(key)) : nullptr;
}

Texture* TextureCache::addDecoded(Image* image, const std::string& key, const std::string& fullPath) {
    if (Texture* cached = find(key))
        return cached;
    if (!image)
        return nullptr;
    RefPtr<Texture> texture = newTexture(image, key, fullPath);
    if (!texture)
        return nullptr;
    m_textures[key] = texture;
    return texture.get();
}

void TextureCache::addImageAsync(const std::string& path, LoadCallback done) {
    SE_ASSERT_MAIN_THREAD();
    if (Texture* cached = path.empty() ? nullptr : find(path)) {
        if (done)
            done(cached);
        return;
    }
    if (path.empty()) {
        if (done)
            Engine::current().mainQueue().post([done] { done(nullptr); });
        return;
    }
    if (auto it = m_loading.find(path); it != m_loading.end()) {
        if (done)
            it->second->callbacks.push_back(std::move(done));
        return;
    }
    auto load = std::make_shared<Load>();
    load->fullPath = Engine::current().files().fullPathForFilename(path);
    if (done)
        load->callbacks.push_back(std::move(done));
    m_loading.emplace(path, load);
    // The reply goes to this engine's queue, which outlives its workers.
    Engine& engine = Engine::current();
    load->key = engine.mainQueue().keyForHandOff();
    engine.workers().post(
        [this, queue = &engine.mainQueue(), path, load] {
            {
                std::lock_guard<std::mutex> lock(load->mutex);
                if (load->state != Load::State::Queued)
                    return; // the main thread needed it first and decodes it
                load->state = Load::State::Decoding;
            }
            RefPtr<Image> decoded = decodeFile(load->fullPath);
            {
                std::lock_guard<std::mutex> lock(load->mutex);
                load->image = std::move(decoded);
                load->state = Load::State::Done;
            }
            load->done.notify_all();
            queue->post([this, path, load] { finishLoad(path, load); });
        },
        load->key);
}

void TextureCache::addImageAsync(const std::string& path, Ref* owner, LoadCallback done) {
    WeakRef<Ref> alive(owner);
    addImageAsync(path, [alive, done = std::move(done)](Texture* texture) {
        if (alive.get() && done)
            done(texture);
    });
}

void TextureCache::finishLoad(const std::string& path, const std::shared_ptr<Load>& load) {
    auto it = m_loading.find(path);
    const bool current = it != m_loading.end() && it->second == load;
    if (current)
        m_loading.erase(it);
    RefPtr<Image> image = std::move(load->image);
    RefPtr<Texture> texture;
    if (current) {
        // The cached one if addImage came first.
        texture = image ? addDecoded(image.get(), path, load->fullPath) : nullptr;
    } else if (image) {
        // Removed from the cache meanwhile: its callers still get what they asked for, uncached.
        texture = newTexture(image.get(), path, load->fullPath);
    }
    if (!texture && !load->reported)
        SE_ERROR("cannot load image \"%s\"", path.c_str());
    const std::vector<LoadCallback> callbacks = std::move(load->callbacks);
    for (const LoadCallback& callback : callbacks)
        callback(texture.get());
}

Texture* TextureCache::getTextureForKey(const std::string& key) const {
    if (auto it = m_textures.find(key); it != m_textures.end())
        return it->second.get();
    auto it = m_released.find(key);
    return it == m_released.end() ? nullptr : it->second.get();
}

Texture* TextureCache::find(const std::string& key) {
    if (auto it = m_textures.find(key); it != m_textures.end())
        return it->second.get();
    auto it = m_released.find(key);
    if (it == m_released.end())
        return nullptr;
    Texture* alive = it->second.get();
    m_released.erase(it);
    if (alive)
        m_textures.emplace(key, alive); // in use again: held again
    return alive;
}

size_t TextureCache::getTextureCount() const {
    size_t count = m_textures.size();
    for (const auto& [key, texture] : m_released)
        count += texture ? 1 : 0;
    return count;
}

void TextureCache::removeTextureForKey(const std::string& key) {
    SE_ASSERT_MAIN_THREAD();
    m_textures.erase(key);
    m_released.erase(key);
    m_loading.erase(key);
}

void TextureCache::removeAllTextures() {
    SE_ASSERT_MAIN_THREAD();
    m_textures.clear();
    m_released.clear();
}

void TextureCache::releaseUnusedTextures() {
    SE_ASSERT_MAIN_THREAD();
    // Entries of textures that went since the last time are forgotten first.
    for (auto it = m_released.begin(); it != m_released.end();)
        it = it->second ? std::next(it) : m_released.erase(it);
    // Moved out first: a dying texture's deleter must not find the map half changed.
    std::unordered_map<std::string, RefPtr<Texture>> held;
    held.swap(m_textures);
    for (auto& [key, texture] : held) {
        if (texture->getReferenceCount() > 1)
            m_released.emplace(key, WeakRef<Texture>(texture.get()));
    }
    held.clear(); // those only the cache held go here
}

} // namespace se
