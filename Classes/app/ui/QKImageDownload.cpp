#include "app/ui/QKImageDownload.h"

#include "se/actions/ActionComposite.h"
#include "se/actions/ActionTransform.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/WorkerPool.h"
#include "se/files/FileUtils.h"
#include "se/image/Image.h"
#include "se/image/TextureCache.h"
#include "se/net/HttpClient.h"
#include "se/scene/Sprite.h"
#include "se/storage/UserDefaults.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

// The app's own stores in the writable directory, beside the pictures. A picture saved under one
// of these names, or under a name that goes on from one (SQLite's "-wal", "-shm" and "-journal"
// companions, a damaged store's moved-aside copy), would replace or reset it.
const char* const kAppStores[] = {
    se::UserDefaults::kFileName,
    "OfferCredits.sqlite", // the credit outbox (CreditOutbox::kFileName; the widget tests check they agree)
};

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Compared without case: on a file system that ignores it, "userdefault.sqlite" is the store.
bool startsWithStoreName(const std::string& name) {
    for (const char* store : kAppStores) {
        const size_t length = std::strlen(store);
        if (name.size() >= length && std::equal(store, store + length, name.begin(), [](char a, char b) {
                return lowerAscii(a) == lowerAscii(b);
            }))
            return true;
    }
    return false;
}

} // namespace

std::string QKImageDownloadFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos)
        return {};
    // As it stands in the URL: after the last '/' it can hold no other.
    std::string name = url.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX)
        return {};
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f)
            return {};
    }
    if (startsWithStoreName(name) || se::Image::isPartialFileName(name))
        return {};
    return name;
}

QKImageDownload::~QKImageDownload() {
    stopResponseCallBack();
}

void QKImageDownload::setUp(se::Node* widget, const char* urlText, const se::Vec2& centre,
                            std::function<void(se::Ref*)> refreshCallBack) {
    const size_t length = urlText ? std::strlen(urlText) : 0;
    urlRefused = length >= kUrlCapacity;
    if (!urlRefused && length > 0)
        std::memcpy(url, urlText, length);

    progressSprite = se::Sprite::create("images/progress_img.png");
    progressSprite->setPosition(centre);
    widget->addChild(progressSprite, 10);

    se::Sprite* normal = se::Sprite::create("images/refresh_img.png");
    se::Sprite* selected = se::Sprite::create("images/refresh_img.png");
    selected->setColor(se::Color3B::GRAY);
    se::MenuItemSprite* item = se::MenuItemSprite::create(normal, selected, std::move(refreshCallBack));
    item->setPosition(centre);
    refreshMenu = se::Menu::create({item});
    refreshMenu->setPosition(se::Vec2(0, 0));
    refreshMenu->setVisible(false);
    widget->addChild(refreshMenu, 10);
}

bool QKImageDownload::send(ReplyHandler handler) {
    progressSprite->runAction(se::RepeatForever::create(se::RotateBy::create(1.0f, 270)));
    const std::string fileName = urlRefused ? std::string() : QKImageDownloadFileName(url);
    if (fileName.empty())
        return false;
    se::RefPtr<se::HttpRequest> http = se::makeRef<se::HttpRequest>();
    http->setUrl(url);
    http->setRequestType(se::HttpRequest::Type::GET);
    http->setResponseCallback(std::move(handler));
    http->setTag(fileName);
    se::HttpClient::getInstance()->sendImmediate(http.get());
    request = http.get();
    refreshMenu->setVisible(false);
    return true;
}

void QKImageDownload::receive(se::Node* widget, se::HttpResponse* response, ShowHandler show,
                              std::function<void()> failed) {
    request.reset();
    if (!response || !response->isSucceed() || !response->getHttpRequest()) {
        failed();
        return;
    }
    // The tag was checked when the request was made; the encoder writes beside the target and
    // renames, so a widget loading the same name never reads half a file.
    std::string path = se::Engine::current().files().getWritablePath() + response->getHttpRequest()->getTag();
    auto ticket = std::make_shared<int>(0);
    decoding = ticket;
    // Made here, so that the worker has nothing to build once the picture is done or has failed.
    auto decoded = std::make_shared<se::RefPtr<se::Image>>();
    std::function<void()> deliver = [this, alive = se::WeakRef<se::Node>(widget), ticket, decoded, path,
                                     show = std::move(show), failed = std::move(failed)] {
        // Taken out here, so that the picture is released on this thread whatever happens next.
        const se::RefPtr<se::Image> image = std::move(*decoded);
        // The widget (and this, its member) may be gone, or the download cut meanwhile.
        if (!alive.get() || decoding != ticket)
            return;
        decoding.reset();
        this->show(image.get(), path, show, failed);
    };
    se::Engine::current().workers().post([decoded, path = std::move(path),
                                          body = std::move(*response->getResponseData()),
                                          deliver = std::move(deliver)]() mutable {
        *decoded = decodeAndSave(body, path);
        try {
            se::Engine::current().mainQueue().post(std::move(deliver));
        } catch (...) {
            // Not even the hand-over could be queued: the widget keeps turning its spinner.
        }
    });
}

se::RefPtr<se::Image> QKImageDownload::decodeAndSave(const std::vector<char>& body,
                                                     const std::string& path) noexcept {
    // Nothing may leave the worker's job (the pool would end the process): a throw while decoding
    // or saving (memory ran out) is a picture that could not be had.
    try {
        se::RefPtr<se::Image> image = se::makeRef<se::Image>();
        if (!image->initWithImageData(reinterpret_cast<const uint8_t*>(body.data()), body.size(), kMaxPixels))
            return {};
        image->saveToFile(path);
        return image;
    } catch (...) {
        return {};
    }
}

void QKImageDownload::show(se::Image* image, const std::string& path, const ShowHandler& show,
                           const std::function<void()>& failed) {
    stopSpinner();
    try {
        if (!image) {
            failed();
            return;
        }
        se::TextureCache& cache = se::Engine::current().textures();
        cache.removeTextureForKey(path);
        cache.addImage(image, path);
        show(path, image->getWidth(), image->getHeight());
    } catch (...) {
        failed();
    }
}

void QKImageDownload::removeLeftovers() {
    static std::once_flag once;
    std::call_once(
        once, [] { se::Image::removeLeftoverPartialFiles(se::Engine::current().files().getWritablePath()); });
}

void QKImageDownload::scaleTo(se::Node* node, const se::Size& size, int pixelsWide, int pixelsHigh) {
    if (size.width > 0)
        node->setScaleX(size.width / float(pixelsWide));
    if (size.height > 0)
        node->setScaleY(size.height / float(pixelsHigh));
}

void QKImageDownload::showFailed() {
    stopSpinner();
    refreshMenu->setVisible(true);
}

void QKImageDownload::stopResponseCallBack() {
    if (se::HttpRequest* pending = request.get())
        pending->setResponseCallback(nullptr);
    request.reset();
    decoding.reset();
}

void QKImageDownload::stopSpinner() {
    progressSprite->stopAllActions();
    progressSprite->setRotation(0);
    progressSprite->setVisible(false);
}
