#include "ui/QKImageDownload.h"

#include "actions/ActionComposite.h"
#include "actions/ActionTransform.h"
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

std::string QKImageDownloadFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string name = percentDecoded(url.substr(slash + 1));
    if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX)
        return {};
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
    auto* http = new se::HttpRequest();
    http->setUrl(url);
    http->setRequestType(se::HttpRequest::Type::GET);
    http->setResponseCallback(std::move(handler));
    http->setTag(fileName);
    se::HttpClient::getInstance()->sendImmediate(http);
    request = http;
    http->release();
    refreshMenu->setVisible(false);
    return true;
}

bool QKImageDownload::receive(
    se::HttpResponse* response,
    const std::function<void(const std::string& path, int pixelsWide, int pixelsHigh)>& show) {
    try {
        int pixelsWide = 0, pixelsHigh = 0;
        const std::string path = writeImage(response, pixelsWide, pixelsHigh);
        if (path.empty())
            return false;
        show(path, pixelsWide, pixelsHigh);
        return true;
    } catch (...) {
        return false;
    }
}

void QKImageDownload::scaleTo(se::Node* node, const se::Size& size, int pixelsWide, int pixelsHigh) {
    if (size.width > 0)
        node->setScaleX(size.width / float(pixelsWide));
    if (size.height > 0)
        node->setScaleY(size.height / float(pixelsHigh));
}

std::string QKImageDownload::writeImage(se::HttpResponse* response, int& pixelsWide, int& pixelsHigh) {
    request.reset();
    if (!response || !response->isSucceed() || !response->getHttpRequest())
        return {};
    const std::vector<char>& body = *response->getResponseData();
    se::RefPtr<se::Image> image(new se::Image());
    image->release();
    if (!image->initWithImageData(reinterpret_cast<const uint8_t*>(body.data()), body.size(), kMaxPixels))
        return {};
    // The tag was checked when the request was made; the encoder writes beside the target and
    // renames, so a widget loading the same name never reads half a file.
    const std::string path =
        se::FileUtils::instance().getWritablePath() + response->getHttpRequest()->getTag();
    image->saveToFile(path);
    se::TextureCache::instance().removeTextureForKey(path);
    stopSpinner();
    pixelsWide = image->getWidth();
    pixelsHigh = image->getHeight();
    return path;
}

void QKImageDownload::showFailed() {
    stopSpinner();
    refreshMenu->setVisible(true);
}

void QKImageDownload::stopResponseCallBack() {
    if (se::HttpRequest* pending = request.get())
        pending->setResponseCallback(nullptr);
    request.reset();
}

void QKImageDownload::stopSpinner() {
    progressSprite->stopAllActions();
    progressSprite->setRotation(0);
    progressSprite->setVisible(false);
}
