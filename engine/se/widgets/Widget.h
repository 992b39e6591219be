#pragma once

#include "se/base/RefPtr.h"
#include "se/scene/Node.h"

#include <functional>

namespace se {

class EventListenerTouchOneByOne;
class Event;
class Touch;

// Base of the touchable controls. A widget takes a touch only while it is enabled,
// touch-enabled and has a touch event listener, and only where the touch falls inside
// its content rectangle and inside every clipping widget above it. It reports the touch
// to its listener and relays it to the nearest widget above it, which may take the touch
// over (a scroll view does, once a drag starts): the widget then reports CANCELED and
// nothing more for that touch. A release outside the widget also ends as CANCELED.
class Widget : public Node {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using TouchEventCallback = std::function<void(Ref*, TouchEventType)>;

    static Widget* create();
    Widget();
    ~Widget() override;

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Registers or drops the widget's touch listener (widgets start with touches off,
    // buttons and scroll views with touches on).
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    bool isHighlighted() const { return m_highlighted; }

    void addTouchEventListener(TouchEventCallback callback) { m_touchCallback = std::move(callback); }

    // Design coordinates as reported with the last BEGAN, MOVED and ENDED/CANCELED.
    const Vec2& getTouchBeganPosition() const { return m_touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return m_touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return m_touchEndPosition; }

    // Whether a design-space point is inside the content rectangle.
    virtual bool hitTest(const Vec2& world) const;
    // Whether a widget above clips the point away.
    bool isClippedOut(const Vec2& world) const;
    // Clipping widgets (scroll views) hide what lies outside their rectangle from touches too.
    virtual bool clipsChildren() const { return false; }

    // Ends the touch this widget is tracking with CANCELED; later events of it are not reported.
    void cancelTouch();

    void onEnter() override;
    void onExit() override;

    const char* getTypeName() const override { return "Widget"; }
    void describe(DumpFields& fields) const override;

protected:
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // A touch that a widget below this one reports; the default passes it further up.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    void propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    Widget* getWidgetParent() const;

    void setHighlighted(bool on) { m_highlighted = on; }
    void report(TouchEventType type);
    void stopTracking();

private:
    void registerListener();
    void unregisterListener();

    bool m_enabled = true;
    bool m_touchEnabled = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    TouchEventCallback m_touchCallback;
    RefPtr<EventListenerTouchOneByOne> m_listener;
    Vec2 m_touchBeganPosition, m_touchMovePosition, m_touchEndPosition, m_lastTouch;
};

} // namespace se
