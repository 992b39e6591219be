/*
 * Turns one touch at a time into selected(), unselected() and activate() calls on the MenuItem
 * children. onTouchBegan picks an item and starts tracking, onTouchMoved shifts the selection with
 * the finger, and onTouchEnded activates the item if the finger is still on it. m_selectedItem may
 * be null while m_tracking is set: the finger has slid off the items but may come back.
 */
#include "widgets/Menu.h"

#include "base/Engine.h"
#include "director/Director.h"
#include "input/EventDispatcher.h"
#include "scene/SceneDump.h"
#include "widgets/MenuItem.h"

#include <new>

namespace se {

Menu* Menu::create() {
    return create({});
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    auto* menu = new (std::nothrow) Menu();
    if (menu && menu->initWithItems(items)) {
        menu->autorelease();
        return menu;
    }
    delete menu;
    return nullptr;
}

bool Menu::init() {
    return initWithItems({});
}

bool Menu::initWithItems(std::initializer_list<MenuItem*> items) {
    if (!Layer::init())
        return false;
    setPosition(0, 0);
    for (MenuItem* item : items)
        if (item)
            addChild(item);
    return true;
}

// Disabling in mid-touch also ends the tracking, so the rest of that touch is ignored even if the
// menu is enabled again before the finger lifts.
void Menu::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled)
        dropSelection();
}

void Menu::onEnter() {
    Layer::onEnter();
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    Engine::current().events().addEventListenerWithSceneGraphPriority(listener, this);
}

void Menu::onExit() {
    Layer::onExit(); // drops the listener
    // With the listener gone, the end of a touch in progress can't be relied on to clear the
    // selection, so it is released here.
    dropSelection();
}

void Menu::dropSelection() {
    m_tracking = false;
    // The local reference keeps the item alive through unselected(), even if that call takes it
    // out of the menu.
    if (RefPtr<MenuItem> item = std::move(m_selectedItem))
        item->unselected();
}

MenuItem* Menu::getItemForTouch(const Vec2& world) const {
    const Vec2 local = convertToNodeSpace(world);
    const auto& children = getChildren();
    // Runs from the last child to the first, so where items overlap the later one wins. With three
    // children i takes 2, 1, 0; with none the loop ends at once.
    for (size_t i = children.size(); i-- > 0;) {
        auto* item = dynamic_cast<MenuItem*>(children[i]);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local))
            return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event* /*event*/) {
    // A second finger is refused while one is tracked, so the selection belongs to a single touch.
    if (!m_enabled || m_tracking)
        return false;
    MenuItem* item = getItemForTouch(touch->getLocation());
    if (!item)
        return false;
    m_tracking = true;
    m_selectedItem = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event* /*event*/) {
    if (!m_tracking)
        return;
    MenuItem* item = m_enabled ? getItemForTouch(touch->getLocation()) : nullptr;
    // Covers null on both sides too: moving within one item, or outside them all, repeats no
    // calls.
    if (item == m_selectedItem.get())
        return;
    if (m_selectedItem)
        m_selectedItem->unselected();
    m_selectedItem = item;
    if (item)
        item->selected();
}

void Menu::onTouchEnded(Touch* touch, Event* /*event*/) {
    if (!m_tracking)
        return;
    RefPtr<Menu> keep(this); // activation may take the menu off the screen
    // Tracking ends before the item's code runs, so that code finds the menu ready for a new
    // touch.
    m_tracking = false;
    RefPtr<MenuItem> item = std::move(m_selectedItem);
    if (!item)
        return;
    item->unselected();
    // The release point is tested again, since the item may have been hidden, disabled or moved
    // since the last move event.
    if (m_enabled && getItemForTouch(touch->getLocation()) == item.get())
        item->activate();
}

void Menu::onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {
    dropSelection();
}

void Menu::describe(DumpFields& fields) const {
    Layer::describe(fields);
    fields.add("enabled", m_enabled);
}

} // namespace se
