#pragma once

#include "se/base/RefPtr.h"
#include "se/base/Types.h"
#include "se/scene/SceneContext.h"

#include <functional>
#include <vector>

namespace se {

class Node;

enum class KeyCode : int {
    None = 0,
    Back = 6, // the hardware back key; desktop input maps Escape and Backspace to it
    Enter = 35,
    Space = 59,
    // Other keys arrive with the platform's own code.
};

class Touch {
public:
    int getId() const { return m_id; }
    Vec2 getLocation() const { return m_location; } // design units
    Vec2 getStartLocation() const { return m_startLocation; }
    Vec2 getPreviousLocation() const { return m_previousLocation; }
    void setTouchInfo(int id, Vec2 location, bool start);

private:
    int m_id = 0;
    Vec2 m_location, m_startLocation, m_previousLocation;
};

class Event {
public:
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

private:
    bool m_stopped = false;
};

class EventListener : public Ref {
public:
    enum class Type { TouchOneByOne, Keyboard };
    explicit EventListener(Type t) : m_type(t) {}
    Type getType() const { return m_type; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    Node* getSceneGraphNode() const { return m_node; }
    int getFixedPriority() const { return m_fixedPriority; }
    bool isRegistered() const { return m_registered; }

private:
    friend class EventDispatcher;
    Type m_type;
    bool m_enabled = true;
    bool m_registered = false;
    Node* m_node = nullptr; // not retained: the node removes its listeners when it leaves the stage
    int m_fixedPriority = 0;
};

// Single-touch listener: the first listener (top-most node first) whose onTouchBegan returns
// true owns the touch and receives its moved/ended/cancelled events. If it swallows, the
// search stops there; otherwise the next listeners are asked too and every one that returns
// true also receives the touch's later events.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    void setSwallowTouches(bool on) { m_swallow = on; }
    bool isSwallowTouches() const { return m_swallow; }

private:
    bool m_swallow = false;
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

enum class TouchPhase { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };

// Routes input to listeners. Scene-graph listeners are ordered by the drawing order of their
// nodes (drawn last = asked first) and exist only while their node is on stage; fixed-priority
// listeners come before them (lower value first) and live until removed. Only enabled listeners
// of running nodes are asked; touches also skip nodes that are hidden or have a hidden ancestor.
// Keys go to every keyboard listener in the same order. Listeners may be added and removed from
// inside any callback: a removed listener hears nothing more, even from the event under way.
// The engine's own is Engine::events().
class EventDispatcher final : public NodeListeners {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node) override;
    void removeAllEventListeners();
    size_t getListenerCount() const;
    // The scene the director runs: its nodes come first in drawing order, before nodes of
    // other trees that have listeners. Not retained; nullptr when none runs.
    void setRunningScene(Node* scene);

    // Design-unit location of the single touch.
    void dispatchTouch(TouchPhase phase, const Vec2& location);
    void dispatchKey(KeyCode code, bool pressed);

    // Sees every touch and key as it is dispatched, before any listener, from whichever
    // backend it came (the host's glue, a window's events): a session's recording. Main thread.
    struct InputObserver {
        std::function<void(TouchPhase, const Vec2&)> touch;
        std::function<void(KeyCode, bool)> key;
    };
    void setInputObserver(InputObserver observer);

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace se
