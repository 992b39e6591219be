/*
 * A sprite whose picture is fetched from a URL. init prepares the spinner and refresh button and
 * calls start(); the reply sets the texture and scale, or fail() brings up the refresh button,
 * which leads back to start().
 */
#include "ui/QKSpriteImageDown.h"

#include "base/RefPtr.h"
#include "net/HttpResponse.h"

QKSpriteImageDown* QKSpriteImageDown::create(const char* url, float width, float height) {
    return se::createAutoreleased<QKSpriteImageDown>(url, width, height);
}

QKSpriteImageDown::~QKSpriteImageDown() = default;

void QKSpriteImageDown::onEnter() {
    se::Sprite::onEnter();
}

void QKSpriteImageDown::onExit() {
    se::Sprite::onExit();
}

bool QKSpriteImageDown::init(const char* url, float width, float height) {
    if (!se::Sprite::init())
        return false;
    imageSize = se::Size(width, height);
    setContentSize(se::Size(width, height));
    download.setUp(this, url, se::Vec2(width / 2, height / 2),
                   [this](se::Ref* sender) { refreshBtnCallBack(sender); });
    start();
    return true;
}

void QKSpriteImageDown::start() {
    // A failed attempt hid the spinner, so a retry has to show it again.
    download.progressSprite->setVisible(true);
    se::WeakRef<QKSpriteImageDown> self(this);
    const bool sent = download.send([self](se::HttpClient* client, se::HttpResponse* response) {
        if (QKSpriteImageDown* widget = self.get())
            widget->onImageDownLoaded(client, response);
    });
    if (!sent)
        fail();
}

void QKSpriteImageDown::onImageDownLoaded(se::HttpClient*, se::HttpResponse* response) {
    // An exception while the picture is being set also ends in fail(), so the user can still
    // retry.
    try {
        int pixelsWide = 0, pixelsHigh = 0;
        const std::string path = download.receive(response, pixelsWide, pixelsHigh);
        if (path.empty()) {
            fail();
            return;
        }
        setTexture(path);
        // Stretches the picture to the size given to init: width 200 with 400 pixels gives 0.5. A
        // width or height of 0 leaves that axis alone.
        if (imageSize.width > 0)
            setScaleX(imageSize.width / float(pixelsWide));
        if (imageSize.height > 0)
            setScaleY(imageSize.height / float(pixelsHigh));
    } catch (...) {
        fail();
    }
}

void QKSpriteImageDown::fail() {
    download.showFailed();
}

void QKSpriteImageDown::refreshBtnCallBack(se::Ref*) {
    start();
}

void QKSpriteImageDown::stopResponseCallBack() {
    download.stopResponseCallBack();
}
