/*
 * Shows the offer panel and turns its button presses into requests to the host. An offer press
 * starts two independent things: an action that calls the host after 0.1 s, and a per-frame check
 * that turns the menu on again once the deadline has passed. The close button removes the layer
 * first and tells the delegate afterwards. The clock behind the deadline is shared by all offer
 * layers and can be replaced through setWallClock().
 */
#include "app/scenes/OfferLayer.h"

#include "app/shell/QKEnvironment.h"
#include "app/ui/QKUtils.h"
#include "se/actions/ActionComposite.h"
#include "se/actions/ActionInstant.h"
#include "se/core/Clock.h"
#include "se/director/Director.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"

#include <ctime>

namespace {

// Names the scheduled check, so that startReenableTimer() can cancel exactly that one.
const char* const kReenableKey = "offer.reenable";

// The engine's clock: the boot clock, which unlike the monotonic one goes on while the device
// sleeps (or a session's stepped time).
long long bootClockMs() {
    return se::clockMs();
}

// Returns a reference to the stored clock, so setWallClock() can assign through it. The static is
// created on first use and starts with the boot clock.
OfferLayer::WallClock& wallClock() {
    static OfferLayer::WallClock clock = bootClockMs;
    return clock;
}

se::MenuItemSprite* offerButton(const char* normal, const char* pressed, se::MenuItem::Callback callback) {
    return se::MenuItemSprite::create(se::Sprite::create(normal), se::Sprite::create(pressed),
                                      std::move(callback));
}

} // namespace

void OfferLayer::setWallClock(WallClock clock) {
    wallClock() = clock ? std::move(clock) : WallClock(bootClockMs);
}

std::vector<std::string> OfferLayer::pictures() {
    return {"images/offer/offer_bg.png",          "images/offer/offer_close_btn_n.png",
            "images/offer/offer_close_btn_s.png", "images/offer/offer_offer_btn_n.png",
            "images/offer/offer_offer_btn_s.png", "images/offer/offer_vedio_btn_n.png",
            "images/offer/offer_vedio_btn_s.png"};
}

OfferLayer* OfferLayer::create() {
    return se::createAutoreleased<OfferLayer>();
}

// The menu sits at (0, 0) inside the panel, so button positions count from the panel's bottom left
// corner and move with it. Kind 0 is the offer wall button and kind 1 the video button.
bool OfferLayer::init() {
    const se::Size win = se::Director::getInstance().getWinSize();
    if (!se::LayerColor::initWithColor(se::Color4B(0, 0, 0, 220), win.width, win.height))
        return false;

    se::Sprite* panel = se::Sprite::create("images/offer/offer_bg.png");
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(win.width / 2, win.height / 2);
    addChild(panel, 0);
    const se::Size pw = panel->getContentSize();

    se::MenuItemSprite* close =
        offerButton("images/offer/offer_close_btn_n.png", "images/offer/offer_close_btn_s.png",
                    [this](se::Ref* sender) { btnCloseCallBack(sender); });
    close->setAnchorPoint({0, 0});
    close->setPosition(472, 303);
    se::MenuItemSprite* wall =
        offerButton("images/offer/offer_offer_btn_n.png", "images/offer/offer_offer_btn_s.png",
                    [this](se::Ref* sender) { btnOfferCallBack(sender, 0); });
    wall->setAnchorPoint({0.5f, 0});
    wall->setPosition(pw.width / 2, 186);
    se::MenuItemSprite* video =
        offerButton("images/offer/offer_vedio_btn_n.png", "images/offer/offer_vedio_btn_s.png",
                    [this](se::Ref* sender) { btnOfferCallBack(sender, 1); });
    video->setAnchorPoint({0.5f, 0});
    video->setPosition(pw.width / 2, 52);

    menu = se::Menu::create({close, wall, video});
    menu->setPosition(0, 0);
    panel->addChild(menu);
    return true;
}

// Does nothing while the menu is disabled, so the layer can't be closed this way during the pause
// after an offer press.
void OfferLayer::btnCloseCallBack(se::Ref* /*sender*/) {
    if (!menu->isEnabled())
        return;
    QKUtils::playEffect("sounds/sound_btn_click.wav");
    // Copied to a local because the member may be gone after the removal below.
    OfferLayerDelegate* receiver = delegate;
    // Removing can free the layer: nothing of it is read from here on.
    removeFromParentAndCleanup(true);
    if (receiver)
        receiver->onOfferLayerClose();
}

// The menu is disabled first, so a second press can't queue another request. The pause is counted
// from the press, not from the host call, and so lasts about 0.9 s beyond it.
void OfferLayer::btnOfferCallBack(se::Ref* /*sender*/, int kind) {
    buttonDisable();
    QKUtils::playEffect("sounds/sound_btn_click.wav");
    // Cleaned up with the layer: removed within the 0.1 s, the host is not asked.
    runAction(se::Sequence::create(se::DelayTime::create(0.1f),
                                   se::CallFunc::create([this, kind] { btnActionCallBack(this, kind); })));
    startReenableTimer();
}

void OfferLayer::btnActionCallBack(se::Ref* /*sender*/, int kind) {
    QKEnvironment::getInstance()->JniShowOffer(kind);
}

void OfferLayer::buttonDisable() {
    menu->setEnabled(false);
}

void OfferLayer::buttonEnable() {
    menu->setEnabled(true);
}

// Starting again moves the deadline instead of adding a second check. With the clock at 50000 the
// deadline is 51000: a frame at 50990 changes nothing, and the first frame at 51000 or later
// enables the menu.
void OfferLayer::startReenableTimer() {
    m_enableAt = wallClock()() + kReenableMs;
    // Drops a check still pending from an earlier press, so that one at most runs under this key.
    unschedule(kReenableKey);
    schedule(
        [this](float) {
            // Compares clock readings and ignores the frame time passed in, so time without frames
            // counts too.
            if (wallClock()() < m_enableAt)
                return;
            unschedule(kReenableKey);
            buttonEnable();
        },
        0, kReenableKey);
}
