/*
 * Assembles the message label and the button row for a dialog panel, leaving it to the caller to
 * add them. buttonMenu() makes both items through popupButton(), then places them from their own
 * sizes and the panel width. The callbacks are moved down into the menu items.
 */
#include "app/ui/QKPopupParts.h"

#include "se/scene/Label.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"

namespace {

se::MenuItemSprite* popupButton(const char* normal, const char* pressed, const std::string& caption,
                                se::MenuItem::Callback callback) {
    auto* item = se::MenuItemSprite::create(se::Sprite::create(normal), se::Sprite::create(pressed),
                                            std::move(callback));
    const se::Size size = item->getContentSize();
    auto* label = se::Label::createWithSystemFont(caption, "", 30, se::Size(0, 0), se::TextHAlignment::Center,
                                                  se::TextVAlignment::Center);
    label->setTextColor(se::Color4B(0, 122, 255, 255));
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(size.width / 2, size.height / 2);
    // As a child of the item the caption moves with the button, which is why its position is in
    // the item's own coordinates.
    item->addChild(label);
    return item;
}

} // namespace

namespace qkpopup {

se::Label* messageLabel(const std::string& text) {
    auto* label = se::Label::createWithSystemFont(text, "", 27, se::Size(kMessageWidth, 0),
                                                  se::TextHAlignment::Center, se::TextVAlignment::Center);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setTextColor(se::Color4B(0, 0, 0, 255));
    return label;
}

se::Menu* buttonMenu(float panelWidth, const std::string& leftText, const std::string& rightText,
                     se::MenuItem::Callback left, se::MenuItem::Callback right) {
    se::MenuItemSprite* leftItem =
        popupButton("images/popup_btn_left_n.png", "images/popup_btn_left_s.png", leftText, std::move(left));
    // Half the item's size brings its lower left corner to the panel's: a 240 by 80 button goes at
    // (120, 40).
    leftItem->setPosition(leftItem->getContentSize().width / 2, leftItem->getContentSize().height / 2);
    se::MenuItemSprite* rightItem = popupButton("images/popup_btn_right_n.png",
                                                "images/popup_btn_right_s.png", rightText, std::move(right));
    // On a 500-wide panel a 240-wide button is centred at 380 and spans 260 to 500.
    rightItem->setPosition(panelWidth - rightItem->getContentSize().width / 2,
                           rightItem->getContentSize().height / 2);
    se::Menu* menu = se::Menu::create({leftItem, rightItem});
    menu->setPosition(0, 0);
    return menu;
}

} // namespace qkpopup
