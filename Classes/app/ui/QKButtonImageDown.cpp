/*
 * Drives a button through its picture download: initialisation lays out the button and starts the
 * request, the reply is handed to the shared download helper, and the outcome either textures the
 * button or brings up the refresh menu. A press on refresh goes back to start(), so the cycle can
 * repeat. Touches reach the delegate through a listener that is installed only in the success
 * handler.
 */
#include "app/ui/QKButtonImageDown.h"

#include "se/net/HttpResponse.h"
#include "se/scene/Sprite.h"

QKButtonImageDown* QKButtonImageDown::create(const char* url, float width, float height, float imageWidth,
                                             float imageHeight, bool pressedUsesImage) {
    return se::createAutoreleasedBy<QKButtonImageDown>([&](QKButtonImageDown& button) {
        return button.initWithUrl(url, width, height, imageWidth, imageHeight, pressedUsesImage);
    });
}

QKButtonImageDown::~QKButtonImageDown() = default;

void QKButtonImageDown::onEnter() {
    se::Button::onEnter();
}

void QKButtonImageDown::onExit() {
    se::Button::onExit();
}

bool QKButtonImageDown::initWithUrl(const char* url, float width, float height, float imageWidth,
                                    float imageHeight, bool pressedUsesImageFlag) {
    if (!se::Button::init())
        return false;
    imageSize = se::Size(imageWidth, imageHeight);
    setContentSize(se::Size(width, height));
    pressedUsesImage = pressedUsesImageFlag;
    // setUp() creates the spinner and refresh menu that a failure touches, so it has to run before
    // start().
    download.setUp(this, url, se::Vec2(width / 2, height / 2),
                   [this](se::Ref* sender) { refreshBtnCallBack(sender); });
    start();
    return true;
}

// Unlike the sprite, a retry keeps the spinner hidden: the refresh button was the feedback.
void QKButtonImageDown::start() {
    download.start(this);
}

void QKButtonImageDown::onImageDownLoaded(se::HttpClient*, se::HttpResponse* response) {
    download.receive(
        this, response,
        [this](const std::string& path, int wide, int high) {
            // An image width of 100 with a 200-pixel-wide picture gives a horizontal scale of 0.5;
            // a width or height of 0 leaves the scale of that axis as it was.
            QKImageDownload::scaleTo(this, imageSize, wide, high);
            loadTextures(path, pressedUsesImage ? path : std::string(), path);
            addTouchEventListener(
                [this](se::Ref* sender, se::Widget::TouchEventType type) { touchEvent(sender, type); });
        },
        [this] { fail(); });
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
