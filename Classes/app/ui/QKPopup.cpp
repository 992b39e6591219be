/*
 * Builds the dialog's panel and carries its answer back. init() stores the window size that show()
 * uses to centre the panel, and show() stores the delegate and tag that a later press reads. Both
 * buttons end in answer(), where the flag only selects the delegate method to call.
 */
#include "app/ui/QKPopup.h"

#include "app/ui/QKPopupParts.h"
#include "app/ui/QKUtils.h"
#include "se/base/RefPtr.h"
#include "se/director/Director.h"
#include "se/scene/Label.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"

QKPopup* QKPopup::create() {
    return se::createAutoreleased<QKPopup>();
}

bool QKPopup::init() {
    if (!se::LayerColor::initWithColor(se::Color4B(0, 0, 0, 190)))
        return false;
    winSize = se::Director::getInstance().getWinSize();
    return true;
}

void QKPopup::show(const std::string& title, const std::string& message, const std::string& leftText,
                   const std::string& rightText, QKPopupDelegate* receiver, int tag) {
    delegate = receiver;
    popupTag = tag;

    se::Sprite* panel = se::Sprite::create("images/popup_bg.png");
    panel->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(panel);
    const se::Size bg = panel->getContentSize();

    auto* titleLabel = se::Label::createWithSystemFont(title, "", 33, se::Size(0, 0),
                                                       se::TextHAlignment::Center, se::TextVAlignment::Top);
    // The anchor is the middle of the top edge, so the title's top stays 40 below the panel's top
    // and extra lines grow downwards.
    titleLabel->setAnchorPoint({0.5f, 1.0f});
    titleLabel->setPosition(bg.width / 2, bg.height - 40);
    titleLabel->setTextColor(se::Color4B(0, 0, 0, 255));
    titleLabel->enableOutline(se::Color4B(0, 0, 0, 255), 1);
    panel->addChild(titleLabel);

    se::Label* messageLabel = qkpopup::messageLabel(message);
    // In the panel's coordinates: 180 above its bottom edge.
    messageLabel->setPosition(bg.width / 2, 180);
    panel->addChild(messageLabel);

    panel->addChild(qkpopup::buttonMenu(
        bg.width, leftText, rightText, [this](se::Ref* sender) { leftBtnCallBack(sender); },
        [this](se::Ref* sender) { rightBtnCallBack(sender); }));
}

void QKPopup::leftBtnCallBack(se::Ref* /*sender*/) {
    answer(false);
}

void QKPopup::rightBtnCallBack(se::Ref* /*sender*/) {
    answer(true);
}

void QKPopup::answer(bool ok) {
    QKUtils::playEffect("sounds/sound_btn_click.wav");
    // Delegate and tag are copied while the popup is certain to exist, since the detaching below
    // may destroy both members.
    QKPopupDelegate* receiver = delegate;
    const int tag = popupTag;
    // Detaching can free the popup: nothing of it is read from here on.
    removeFromParentAndCleanup(true);
    // Without a delegate the press still plays the click and closes the dialog.
    if (!receiver)
        return;
    if (ok)
        receiver->onQKPopupOk(tag);
    else
        receiver->onQKPopupCancel(tag);
}
