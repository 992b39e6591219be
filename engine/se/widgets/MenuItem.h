#pragma once

#include "se/scene/Node.h"

#include <functional>

namespace se {

// A touchable entry of a Menu. The menu selects it while a touch is on it and activates
// it (calls the callback with the item) when the touch is released on it.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref*)>;

    static MenuItem* create();
    static MenuItem* create(Callback callback);
    MenuItem();
    bool init() override;
    virtual bool initWithCallback(Callback callback);

    void setCallback(Callback callback) { m_callback = std::move(callback); }
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    bool isSelected() const { return m_selected; }

    virtual void selected() { m_selected = true; }
    virtual void unselected() { m_selected = false; }
    // Calls the callback when the item is enabled.
    virtual void activate();
    // The item's rectangle in its parent's (the menu's) coordinates.
    virtual Rect rect() const { return getBoundingBox(); }

    const char* getTypeName() const override { return "MenuItem"; }
    void describe(DumpFields& fields) const override;

protected:
    bool m_enabled = true;
    bool m_selected = false;
    Callback m_callback;
};

} // namespace se
