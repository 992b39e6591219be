/*
 * Runs the download cycle of a sprite: initialisation sets up the spinner and refresh menu and
 * calls start(), the reply goes to the shared helper, and the helper calls back with either a
 * picture path or a failure. A failure shows the refresh menu, whose press calls start() again.
 */
#include "app/ui/QKSpriteImageDown.h"

#include "se/net/HttpResponse.h"

QKSpriteImageDown* QKSpriteImageDown::create(const char* url, float width, float height) {
    return se::createAutoreleasedBy<QKSpriteImageDown>(
        [&](QKSpriteImageDown& sprite) { return sprite.initWithUrl(url, width, height); });
}

QKSpriteImageDown::~QKSpriteImageDown() = default;

void QKSpriteImageDown::onEnter() {
    se::Sprite::onEnter();
}

void QKSpriteImageDown::onExit() {
    se::Sprite::onExit();
}

bool QKSpriteImageDown::initWithUrl(const char* url, float width, float height) {
    if (!se::Sprite::init())
        return false;
    // Kept because the picture arrives later, when scaleTo() needs the size asked for.
    imageSize = se::Size(width, height);
    setContentSize(se::Size(width, height));
    download.setUp(this, url, se::Vec2(width / 2, height / 2),
                   [this](se::Ref* sender) { refreshBtnCallBack(sender); });
    start();
    return true;
}

void QKSpriteImageDown::start() {
    // A failure hides the spinner, so a retry has to show it again.
    download.progressSprite->setVisible(true);
    download.start(this);
}

void QKSpriteImageDown::onImageDownLoaded(se::HttpClient*, se::HttpResponse* response) {
    download.receive(
        this, response,
        [this](const std::string& path, int wide, int high) {
            setTexture(path);
            QKImageDownload::scaleTo(this, imageSize, wide, high);
        },
        [this] { fail(); });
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
