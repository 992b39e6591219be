/*
 * A button whose face is a picture fetched from a URL. init sets up the spinner and refresh button
 * through the download member and starts the first request; the reply either becomes the button's
 * textures or ends in fail(), which offers the refresh button. A tap on that runs start() again.
 * Touches reach the delegate only after a picture has loaded.
 */
#include "ui/QKButtonImageDown.h"

#include "net/HttpResponse.h"
#include "scene/Sprite.h"

QKButtonImageDown* QKButtonImageDown::create(const char* url, float width, float height, float imageWidth,
                                             float imageHeight, bool pressedUsesImage) {
    return se::createAutoreleased<QKButtonImageDown>(url, width, height, imageWidth, imageHeight,
                                                     pressedUsesImage);
}

QKButtonImageDown::~QKButtonImageDown() = default;

void QKButtonImageDown::onEnter() {
    se::Button::onEnter();
}

void QKButtonImageDown::onExit() {
    se::Button::onExit();
}

bool QKButtonImageDown::init(const char* url, float width, float height, float imageWidth, float imageHeight,
                             bool pressedUsesImageFlag) {
    if (!se::Button::init())
        return false;
    imageSize = se::Size(imageWidth, imageHeight);
    setContentSize(se::Size(width, height));
    pressedUsesImage = pressedUsesImageFlag;
    // Has to come before start(), which turns the spinner that setUp creates.
    download.setUp(this, url, se::Vec2(width / 2, height / 2),
                   [this](se::Ref* sender) { refreshBtnCallBack(sender); });
    start();
    return true;
}

// Unlike the sprite, a retry keeps the spinner hidden: the refresh button was the feedback.
void QKButtonImageDown::start() {
    // The reply can arrive after the button is gone, so the handler holds a weak reference and
    // drops the reply in that case.
    se::WeakRef<QKButtonImageDown> self(this);
    const bool sent = download.send([self](se::HttpClient* client, se::HttpResponse* response) {
        if (QKButtonImageDown* widget = self.get())
            widget->onImageDownLoaded(client, response);
    });
    if (!sent)
        fail();
}

void QKButtonImageDown::onImageDownLoaded(se::HttpClient*, se::HttpResponse* response) {
    try {
        int pixelsWide = 0, pixelsHigh = 0;
        const std::string path = download.receive(response, pixelsWide, pixelsHigh);
        if (path.empty()) {
            fail();
            return;
        }
        // The scale is the wanted size over the picture's pixels: an imageWidth of 300 with a
        // picture 600 pixels wide gives 0.5. A wanted size of 0 leaves that axis unscaled.
        if (imageSize.width > 0)
            setScaleX(imageSize.width / float(pixelsWide));
        if (imageSize.height > 0)
            setScaleY(imageSize.height / float(pixelsHigh));
        // The pressed face gets the file only when pressedUsesImage is set; the other two faces
        // use it regardless.
        loadTextures(path, pressedUsesImage ? path : std::string(), path);
        addTouchEventListener(
            [this](se::Ref* sender, se::Widget::TouchEventType type) { touchEvent(sender, type); });
    } catch (...) {
        fail();
    }
}

void QKButtonImageDown::fail() {
    download.showFailed();
}

void QKButtonImageDown::refreshBtnCallBack(se::Ref*) {
    start();
}

void QKButtonImageDown::stopResponseCallBack() {
    download.stopResponseCallBack();
}

void QKButtonImageDown::touchEvent(se::Ref* sender, se::Widget::TouchEventType type) {
    if (delegate)
        delegate->onQKButtonImageDownTouchEvent(sender, type);
}
