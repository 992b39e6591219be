/*
 * Holds the callback and the enabled and selected flags of a menu entry, and runs the callback on
 * activation if the item is enabled and has one.
 */
#include "se/widgets/MenuItem.h"

#include "se/base/RefPtr.h"
#include "se/scene/SceneDump.h"

#include <new>

namespace se {

MenuItem::MenuItem() {
    m_anchor = {0.5f, 0.5f};
}

MenuItem* MenuItem::create() {
    return createAutoreleased<MenuItem>();
}

MenuItem* MenuItem::create(Callback callback) {
    auto* item = new (std::nothrow) MenuItem();
    if (item && item->initWithCallback(std::move(callback))) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItem::init() {
    return initWithCallback(nullptr);
}

// A null callback is accepted; activate() then does nothing.
bool MenuItem::initWithCallback(Callback callback) {
    m_callback = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!m_enabled || !m_callback)
        return;
    // The callback may remove the item (or its whole screen) and replace itself.
    RefPtr<MenuItem> keep(this);
    // Calls a copy, because the callback may call setCallback() on this item and so replace the
    // function while it is still running.
    Callback callback = m_callback;
    callback(this);
}

void MenuItem::describe(DumpFields& fields) const {
    Node::describe(fields);
    fields.add("enabled", m_enabled);
    fields.add("selected", m_selected);
}

} // namespace se
