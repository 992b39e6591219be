/*
 * Gives a menu item the size of its label and shows its state through scale and colour. selected()
 * saves the scale before zooming, and restoreScale() puts it back once. The label's own colour is
 * saved when the item is disabled and returned when it is enabled.
 */
#include "se/widgets/MenuItemLabel.h"

#include <new>

namespace se {

MenuItemLabel* MenuItemLabel::create(Node* label, Callback callback) {
    auto* item = new (std::nothrow) MenuItemLabel();
    if (item && item->initWithLabel(label, std::move(callback))) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItemLabel::initWithLabel(Node* label, Callback callback) {
    if (!initWithCallback(std::move(callback)))
        return false;
    setCascadeOpacityEnabled(true);
    setLabel(label);
    return true;
}

void MenuItemLabel::setLabel(Node* label) {
    // Without this return, setting the same label again would remove it with cleanup and then add
    // it back.
    if (label == m_label)
        return;
    if (m_label)
        removeChild(m_label, true);
    m_label = label;
    if (m_label) {
        addChild(m_label);
        m_label->setAnchorPoint({0, 0});
        m_label->setPosition(0, 0);
        m_enabledColor = m_label->getColor();
    }
    syncSize();
}

void MenuItemLabel::syncSize() {
    if (m_label)
        setContentSize(m_label->getContentSize());
}

void MenuItemLabel::selected() {
    if (!m_enabled)
        return;
    MenuItem::selected();
    // Saves the scale only on the first call: a second selected() in a row would otherwise save
    // 1.2 as the original and zoom to 1.44.
    if (!m_zoomed) {
        m_originalScaleX = getScaleX();
        m_originalScaleY = getScaleY();
        m_zoomed = true;
    }
    setScaleX(m_originalScaleX * kZoom);
    setScaleY(m_originalScaleY * kZoom);
}

void MenuItemLabel::unselected() {
    if (!m_enabled)
        return;
    MenuItem::unselected();
    restoreScale();
}

void MenuItemLabel::activate() {
    if (!m_enabled)
        return;
    // The scale goes back before the callback runs, so a callback that reads or sets it works from
    // the unzoomed value.
    restoreScale();
    MenuItem::activate();
}

void MenuItemLabel::restoreScale() {
    if (!m_zoomed)
        return;
    m_zoomed = false;
    setScaleX(m_originalScaleX);
    setScaleY(m_originalScaleY);
}

void MenuItemLabel::setEnabled(bool enabled) {
    // A repeated disable must stop here, or the disabled colour would be saved as the enabled one.
    if (enabled == m_enabled)
        return;
    if (m_label) {
        if (!enabled)
            m_enabledColor = m_label->getColor();
        m_label->setColor(enabled ? m_enabledColor : m_disabledColor);
    }
    MenuItem::setEnabled(enabled);
}

void MenuItemLabel::visit(RenderQueue& queue, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    syncSize(); // the label may have changed its text since
    MenuItem::visit(queue, parentToWorld, parentOpacity);
}

} // namespace se
