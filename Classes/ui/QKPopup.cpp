/*
 * Asks the player a question in a panel over a darkened screen and reports the answer to a
 * delegate. init takes the window size that show needs to centre the panel; show then builds the
 * title, message and two buttons and keeps the delegate and tag for later. Both buttons end in
 * answer, which removes the popup before it calls the delegate.
 */
#include "ui/QKPopup.h"

#include "base/RefPtr.h"
#include "director/Director.h"
#include "scene/Label.h"
#include "scene/Sprite.h"
#include "ui/QKUtils.h"
#include "widgets/Menu.h"
#include "widgets/MenuItemSprite.h"

namespace {

se::MenuItemSprite* popupButton(const char* normal, const char* pressed, const std::string& caption,
                                se::MenuItem::Callback callback) {
    auto* item = se::MenuItemSprite::create(se::Sprite::create(normal), se::Sprite::create(pressed),
                                            std::move(callback));
    // The caption becomes a child of the button, so half the button's size is its centre: (150,
    // 40) on a button of 300 by 80.
    const se::Size size = item->getContentSize();
    auto* label = se::Label::createWithSystemFont(caption, "", 30, se::Size(0, 0), se::TextHAlignment::Center,
                                                  se::TextVAlignment::Center);
    label->setTextColor(se::Color4B(0, 122, 255, 255));
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(size.width / 2, size.height / 2);
    item->addChild(label);
    return item;
}

} // namespace

QKPopup* QKPopup::create() {
    return se::createAutoreleased<QKPopup>();
}

bool QKPopup::init() {
    if (!se::LayerColor::initWithColor(se::Color4B(0, 0, 0, 190)))
        return false;
    winSize = se::Director::getInstance().getWinSize();
    return true;
}

// Meant for one call per popup, as each call adds another panel. The receiver may be null, but
// otherwise must still exist when a button is tapped.
void QKPopup::show(std::string title, std::string message, std::string leftText, std::string rightText,
                   QKPopupDelegate* receiver, int tag) {
    delegate = receiver;
    popupTag = tag;

    se::Sprite* panel = se::Sprite::create("images/popup_bg.png");
    panel->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(panel);
    const se::Size bg = panel->getContentSize();

    auto* titleLabel = se::Label::createWithSystemFont(title, "", 33, se::Size(0, 0),
                                                       se::TextHAlignment::Center, se::TextVAlignment::Top);
    // Anchored at its top edge, so the title starts 40 below the panel's top and a taller one
    // grows downwards.
    titleLabel->setAnchorPoint({0.5f, 1.0f});
    titleLabel->setPosition(bg.width / 2, bg.height - 40);
    titleLabel->setTextColor(se::Color4B(0, 0, 0, 255));
    titleLabel->enableOutline(se::Color4B(0, 0, 0, 255), 1);
    panel->addChild(titleLabel);

    // The width is fixed and the height left open, so long text wraps. With the centre held at
    // 180, extra lines spread equally up and down.
    auto* messageLabel = se::Label::createWithSystemFont(
        message, "", 27, se::Size(kMessageWidth, 0), se::TextHAlignment::Center, se::TextVAlignment::Center);
    messageLabel->setAnchorPoint({0.5f, 0.5f});
    messageLabel->setPosition(bg.width / 2, 180);
    messageLabel->setTextColor(se::Color4B(0, 0, 0, 255));
    panel->addChild(messageLabel);

    se::MenuItemSprite* left = popupButton("images/popup_btn_left_n.png", "images/popup_btn_left_s.png",
                                           leftText, [this](se::Ref* sender) { leftBtnCallBack(sender); });
    // Items are placed by their centres, so half a button's size puts it flush in the panel's
    // lower left corner. The right one mirrors this: on a panel 600 wide, a button 300 wide is
    // centred at 450 and ends at the edge.
    left->setPosition(left->getContentSize().width / 2, left->getContentSize().height / 2);
    se::MenuItemSprite* right = popupButton("images/popup_btn_right_n.png", "images/popup_btn_right_s.png",
                                            rightText, [this](se::Ref* sender) { rightBtnCallBack(sender); });
    right->setPosition(bg.width - right->getContentSize().width / 2, right->getContentSize().height / 2);

    se::Menu* menu = se::Menu::create({left, right});
    menu->setPosition(0, 0);
    panel->addChild(menu);
}

void QKPopup::leftBtnCallBack(se::Ref* /*sender*/) {
    answer(false);
}

void QKPopup::rightBtnCallBack(se::Ref* /*sender*/) {
    answer(true);
}

// The left button gives false and reaches onQKPopupCancel, the right one true and onQKPopupOk. The
// tag goes back unchanged, so one receiver can tell several popups apart.
void QKPopup::answer(bool ok) {
    QKUtils::playEffect("sounds/sound_btn_click.wav");
    QKPopupDelegate* receiver = delegate;
    const int tag = popupTag;
    // Detaching can free the popup: nothing of it is read from here on.
    removeFromParentAndCleanup(true);
    if (!receiver)
        return;
    if (ok)
        receiver->onQKPopupOk(tag);
    else
        receiver->onQKPopupCancel(tag);
}
