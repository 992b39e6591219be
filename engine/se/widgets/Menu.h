#pragma once

#include "se/base/RefPtr.h"
#include "se/scene/Layer.h"

#include <initializer_list>

namespace se {

class Event;
class EventListenerTouchOneByOne;
class MenuItem;
class Touch;

// A full-window layer at (0, 0) holding menu items. A touch selects the enabled, visible
// item under it (top-most first); moving off unselects it, moving back selects it again,
// and a release on the selected item activates it. The menu takes touches only while it
// is enabled; disabling it silences all its items without changing their own state.
class Menu : public Layer {
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    bool init() override;
    virtual bool initWithItems(std::initializer_list<MenuItem*> items);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    MenuItem* getSelectedItem() const { return m_selectedItem.get(); }

    void onEnter() override;
    void onExit() override;

    const char* getTypeName() const override { return "Menu"; }
    void describe(DumpFields& fields) const override;

protected:
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    MenuItem* getItemForTouch(const Vec2& world) const;

private:
    void dropSelection();

    bool m_enabled = true;
    bool m_tracking = false;
    RefPtr<MenuItem> m_selectedItem;
};

} // namespace se
