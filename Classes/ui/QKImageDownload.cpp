/*
 * Fetches a picture for a widget and shows the wait and any failure on it. setUp adds the spinner
 * and the refresh button, send issues the request under a checked file name, and receive decodes
 * and saves the reply on a worker before show puts it into the texture cache on the main thread.
 * setUp must run first, since the other steps use its sprites. The request and decoding members
 * tell which result is still wanted, and stopResponseCallBack clears both.
 */
#include "ui/QKImageDownload.h"

#include "actions/ActionComposite.h"
#include "actions/ActionTransform.h"
#include "core/MainThreadQueue.h"
#include "core/WorkerPool.h"
#include "files/FileUtils.h"
#include "image/Image.h"
#include "image/TextureCache.h"
#include "net/HttpClient.h"
#include "scene/Sprite.h"
#include "widgets/Menu.h"
#include "widgets/MenuItemSprite.h"

#include <climits>
#include <cstring>

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%XX" becomes its byte; a '%' without two hex digits stays as it is.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound keeps both digits inside the text: in "a%4" the '%' stays. Decoding is a
        // single pass, so "%2541" becomes "%41" and is not decoded again.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

// The segment is decoded before it is checked, so an encoded separator is caught too: "..%2Fx"
// becomes "../x" and is refused. A URL without a slash, or ending in one, gives an empty name. A
// query string stays part of the name.
std::string QKImageDownloadFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string name = percentDecoded(url.substr(slash + 1));
    if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX)
        return {};
    // Unsigned, so that UTF-8 bytes above 0x7f do not count as negative and fall under the control
    // character test.
    for (unsigned char c : name) {
        if (c == '/' || c < 0x20 || c == 0x7f)
            return {};
    }
    return name;
}

QKImageDownload::~QKImageDownload() {
    stopResponseCallBack();
}

void QKImageDownload::setUp(se::Node* widget, const char* urlText, const se::Vec2& centre,
                            std::function<void(se::Ref*)> refreshCallBack) {
    const size_t length = urlText ? std::strlen(urlText) : 0;
    // The buffer needs room for the ending zero: 127 characters fit, 128 are refused. The copy
    // leaves that zero out and relies on the buffer being zeroed already.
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
    // With the menu at the origin, the item's centre is read in the widget's own coordinates.
    refreshMenu->setPosition(se::Vec2(0, 0));
    refreshMenu->setVisible(false);
    widget->addChild(refreshMenu, 10);
}

bool QKImageDownload::send(ReplyHandler handler) {
    // The spinner turns even when the name is then refused; a caller that gets false has to call
    // showFailed to stop it.
    progressSprite->runAction(se::RepeatForever::create(se::RotateBy::create(1.0f, 270)));
    const std::string fileName = urlRefused ? std::string() : QKImageDownloadFileName(url);
    if (fileName.empty())
        return false;
    auto* http = new se::HttpRequest();
    http->setUrl(url);
    http->setRequestType(se::HttpRequest::Type::GET);
    http->setResponseCallback(std::move(handler));
    // The file name travels with the request as its tag, and receive builds the target path from
    // it.
    http->setTag(fileName);
    se::HttpClient::getInstance()->sendImmediate(http);
    request = http;
    http->release();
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
    std::string path = se::FileUtils::instance().getWritablePath() + response->getHttpRequest()->getTag();
    // The ticket's address identifies this decode, not its value. A cut leaves decoding null and a
    // later reply stores a new ticket, so an outdated result fails the comparison. The captured
    // pointer keeps the address from being reused meanwhile.
    auto ticket = std::make_shared<int>(0);
    decoding = ticket;
    se::WeakRef<se::Node> alive(widget);
    se::WorkerPool::shared().post([this, alive, ticket, path = std::move(path),
                                   body = std::move(*response->getResponseData()), show = std::move(show),
                                   failed = std::move(failed)]() mutable {
        se::RefPtr<se::Image> image(new se::Image());
        image->release();
        if (image->initWithImageData(reinterpret_cast<const uint8_t*>(body.data()), body.size(), kMaxPixels))
            image->saveToFile(path);
        else
            image.reset();
        se::MainThreadQueue::instance().post([this, alive = std::move(alive), ticket = std::move(ticket),
                                              image = std::move(image), path = std::move(path),
                                              show = std::move(show), failed = std::move(failed)] {
            // The widget (and this, its member) may be gone, or the download cut meanwhile.
            if (!alive.get() || decoding != ticket)
                return;
            // Cleared before the handlers run, so they no longer see the download as awaited. The
            // call needs this-> because the captured handler hides the method of the same name.
            decoding.reset();
            this->show(image.get(), path, show, failed);
        });
    });
}

void QKImageDownload::show(se::Image* image, const std::string& path, const ShowHandler& show,
                           const std::function<void()>& failed) {
    stopSpinner();
    try {
        if (!image) {
            failed();
            return;
        }
        se::TextureCache& cache = se::TextureCache::instance();
        // The entry under this path is dropped first, so a picture fetched again under the same
        // name replaces the old one.
        cache.removeTextureForKey(path);
        cache.addImage(image, path);
        show(path, image->getWidth(), image->getHeight());
    } catch (...) {
        failed();
    }
}

// A picture 360 pixels wide shown at width 720 gets a scale of 2. The pixel counts must not be
// zero for an axis that has a size.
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
    // The request itself is not cancelled; it only loses its callback, so its reply reaches
    // nobody.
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
