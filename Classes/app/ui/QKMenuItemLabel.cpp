#include "app/ui/QKMenuItemLabel.h"

QKMenuItemLabel* QKMenuItemLabel::create(se::Node* label, Callback callback) {
    auto* item = new (std::nothrow) QKMenuItemLabel();
    if (item && item->initWithLabel(label, std::move(callback))) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

void QKMenuItemLabel::selected() {
    if (m_enabled)
        se::MenuItem::selected();
}

void QKMenuItemLabel::unselected() {
    if (m_enabled)
        se::MenuItem::unselected();
}
