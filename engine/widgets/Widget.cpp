/*
 * Gives a scene node touch tracking with a highlight and a callback, and lets the widgets above it
 * watch or take over the touch. Each touch event goes first to the widget ancestors through
 * interceptTouchEvent(), then to this widget's own callback, provided m_tracking is still set. An
 * ancestor that calls cancelTouch() in between therefore suppresses the normal report. The
 * listener is registered while the widget is running with touch enabled.
 */
#include "widgets/Widget.h"

#include "base/Engine.h"
#include "director/Director.h"
#include "input/EventDispatcher.h"
#include "scene/SceneDump.h"

namespace se {

Widget* Widget::create() {
    return createAutoreleased<Widget>();
}

Widget::Widget() {
    m_anchor = {0.5f, 0.5f};
}

Widget::~Widget() {
    // The listener's functions capture this, so it must not stay registered once the widget is
    // gone.
    if (m_listener && m_listener->isRegistered())
        Engine::current().events().removeEventListener(m_listener.get());
}

// Disabling ends a touch in progress silently, whereas cancelTouch() reports CANCELED to the
// callback.
void Widget::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled)
        stopTracking();
}

void Widget::setTouchEnabled(bool enabled) {
    if (m_touchEnabled == enabled)
        return;
    m_touchEnabled = enabled;
    // Outside a running scene only the flag changes; onEnter() registers the listener later.
    if (enabled && m_running)
        registerListener();
    else if (!enabled)
        unregisterListener();
}

bool Widget::hitTest(const Vec2& world) const {
    const Vec2 local = convertToNodeSpace(world);
    return Rect(0, 0, m_contentSize.width, m_contentSize.height).containsPoint(local);
}

// A child sticking out of a clipping widget still passes its own hitTest() there; this rejects the
// part that is cut off. Every ancestor is checked, not just the nearest, since an outer one may
// clip as well.
bool Widget::isClippedOut(const Vec2& world) const {
    for (Node* p = m_parent; p; p = p->getParent()) {
        auto* w = dynamic_cast<Widget*>(p);
        if (w && w->clipsChildren() && !w->hitTest(world))
            return true;
    }
    return false;
}

void Widget::cancelTouch() {
    if (!m_tracking)
        return;
    RefPtr<Widget> keep(this);
    // Tracking ends before the report, so a callback that calls cancelTouch() again returns at
    // once instead of recursing.
    stopTracking();
    m_touchEndPosition = m_lastTouch;
    report(TouchEventType::CANCELED);
}

void Widget::stopTracking() {
    m_tracking = false;
    setHighlighted(false);
}

void Widget::onEnter() {
    Node::onEnter();
    if (m_touchEnabled)
        registerListener();
}

void Widget::onExit() {
    Node::onExit(); // drops the listener with the node's other scene-graph listeners
    m_listener.reset();
    stopTracking();
}

void Widget::registerListener() {
    // Guards against a second listener, which would handle each touch twice.
    if (m_listener && m_listener->isRegistered())
        return;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    Engine::current().events().addEventListenerWithSceneGraphPriority(listener, this);
    m_listener = listener;
}

void Widget::unregisterListener() {
    if (m_listener && m_listener->isRegistered())
        Engine::current().events().removeEventListener(m_listener.get());
    m_listener.reset();
    stopTracking();
}

bool Widget::onTouchBegan(Touch* touch, Event* /*event*/) {
    const Vec2 p = touch->getLocation();
    // A widget without a callback declines the touch, even when enabled and hit.
    if (!m_enabled || !m_touchEnabled || !m_touchCallback || !hitTest(p) || isClippedOut(p))
        return false;
    RefPtr<Widget> keep(this);
    m_tracking = true;
    m_lastTouch = m_touchBeganPosition = m_touchMovePosition = p;
    setHighlighted(true);
    propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    // An ancestor may have cancelled the touch during the propagation. It is still claimed below,
    // so later events keep arriving here and are passed up to that ancestor, though this widget no
    // longer reports them.
    if (m_tracking)
        report(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* /*event*/) {
    RefPtr<Widget> keep(this);
    const Vec2 p = touch->getLocation();
    m_lastTouch = p;
    // The widget above may take the touch over here, before this widget reports the move.
    propagateTouchEvent(TouchEventType::MOVED, this, touch);
    if (!m_tracking)
        return;
    m_touchMovePosition = p;
    // The highlight goes off when the finger leaves the visible area and comes back when it
    // returns; tracking continues either way.
    setHighlighted(hitTest(p) && !isClippedOut(p));
    report(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event* /*event*/) {
    RefPtr<Widget> keep(this);
    const Vec2 p = touch->getLocation();
    m_lastTouch = p;
    propagateTouchEvent(TouchEventType::ENDED, this, touch);
    if (!m_tracking)
        return;
    // A release outside the visible area is reported as CANCELED to this widget's callback,
    // although the ancestors were told ENDED.
    const bool inside = hitTest(p) && !isClippedOut(p);
    stopTracking();
    m_touchEndPosition = p;
    report(inside ? TouchEventType::ENDED : TouchEventType::CANCELED);
}

void Widget::onTouchCancelled(Touch* touch, Event* /*event*/) {
    RefPtr<Widget> keep(this);
    const Vec2 p = touch->getLocation();
    m_lastTouch = p;
    propagateTouchEvent(TouchEventType::CANCELED, this, touch);
    if (!m_tracking)
        return;
    stopTracking();
    m_touchEndPosition = p;
    report(TouchEventType::CANCELED);
}

// By default the event just climbs one widget further with the sender unchanged, so an ancestor
// can tell where the touch began.
void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    propagateTouchEvent(type, sender, touch);
}

void Widget::propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (Widget* parent = getWidgetParent())
        parent->interceptTouchEvent(type, sender, touch);
}

// Finds the nearest ancestor that is a widget, skipping plain nodes in between.
Widget* Widget::getWidgetParent() const {
    for (Node* p = m_parent; p; p = p->getParent())
        if (auto* w = dynamic_cast<Widget*>(p))
            return w;
    return nullptr;
}

void Widget::report(TouchEventType type) {
    if (!m_touchCallback)
        return;
    // A copy: the listener may replace itself or release this widget's last owner.
    TouchEventCallback callback = m_touchCallback;
    callback(this, type);
}

void Widget::describe(DumpFields& fields) const {
    Node::describe(fields);
    fields.add("enabled", m_enabled);
    fields.add("touchEnabled", m_touchEnabled);
}

} // namespace se
