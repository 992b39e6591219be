/*
 * Counts the texture cache's answers down on one shared counter and calls back once when it
 * reaches zero.
 */
#include "se/image/PicturePreload.h"

#include "se/base/Engine.h"
#include "se/base/Ref.h"
#include "se/base/RefPtr.h"
#include "se/image/TextureCache.h"

#include <memory>
#include <utility>

namespace se {

void preloadPictures(const std::vector<std::string>& paths, Ref* owner, std::function<void()> ready) {
    SE_ASSERT_MAIN_THREAD();
    struct Pending {
        size_t left = 1; // the loop below holds one until every load is asked for
        std::function<void()> ready;
        WeakRef<Ref> owner;
        // Tells a null owner, which must not drop ready, from one that has gone.
        bool owned = false;
    };
    auto pending = std::make_shared<Pending>();
    pending->ready = std::move(ready);
    pending->owner = WeakRef<Ref>(owner);
    pending->owned = owner != nullptr;
    const auto oneDone = [pending] {
        // Needs no lock, as the cache answers on the main thread.
        if (--pending->left != 0)
            return;
        if (pending->owned && !pending->owner.get())
            return;
        if (std::function<void()> call = std::move(pending->ready))
            call();
    };
    TextureCache& cache = Engine::current().textures();
    for (const std::string& path : paths) {
        if (path.empty())
            continue; // a cached one answers at once
        // Raised before the request because a cached picture runs oneDone inside it: a cached then
        // an uncached path take left through 1, 2, 1, 2, and the last oneDone below leaves 1.
        ++pending->left;
        cache.addImageAsync(path, [oneDone](Texture*) { oneDone(); });
    }
    oneDone();
}

} // namespace se
