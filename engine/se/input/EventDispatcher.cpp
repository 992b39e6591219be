/*
 * Keeps the registered input listeners and decides, for each touch or key, which are asked and in
 * what order. Nodes of one tree are numbered in drawing order, and listeners attached to a node
 * are asked from the highest number down, after the fixed-priority ones. A touch builds that list
 * once, when it begins; listeners that claim it are stored as owners, and its later phases go to
 * them alone. A key builds the list afresh for each press or release. Callbacks may change
 * registrations midway, so the loops work on copies and check m_registered before calling a
 * listener.
 */
#include "se/input/EventDispatcher.h"

#include "se/base/Engine.h"
#include "se/scene/Node.h"

#include <algorithm>
#include <unordered_map>

namespace se {

// The old location must be read before it is overwritten. A touch starting at (10,10) has all
// three points there; moving to (14,10) gives previous (10,10) and location (14,10), while the
// start stays (10,10).
void Touch::setTouchInfo(int id, Vec2 location, bool start) {
    m_id = id;
    m_previousLocation = start ? location : m_location;
    m_location = location;
    if (start)
        m_startLocation = location;
}

// The caller gets no reference of its own to release; registering the listener makes the
// dispatcher hold one.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* listener = new EventListenerKeyboard();
    listener->autorelease();
    return listener;
}

namespace {

// Drawing order of the nodes under root: children with negative z, the node, the rest. When
// skipInvisible is set, invisible subtrees get no entry, which makes their listeners ineligible.
void numberInDrawingOrder(Node* node, bool skipInvisible, std::unordered_map<const Node*, size_t>& order) {
    if (skipInvisible && !node->isVisible())
        return;
    const auto& children = node->getChildren();
    size_t i = 0;
    // Stops at the first child whose z is not negative, so the children must already be sorted by
    // z.
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        numberInDrawingOrder(children[i], skipInvisible, order);
    // The number is the count of nodes already entered: with children at z -1, 0 and 2, the first
    // child gets 0, the node 1, the others 2 and 3.
    order.emplace(node, order.size());
    for (; i < children.size(); ++i)
        numberInDrawingOrder(children[i], skipInvisible, order);
}

Node* rootOf(Node* node) {
    while (node->getParent())
        node = node->getParent();
    return node;
}

} // namespace

// touchOwners matters only while touchActive is set: began() fills it, moved() reads it and
// finish() empties it. Entry pointers taken from listeners last only until that vector changes, so
// eligible() returns references instead.
struct EventDispatcher::Impl {
    InputObserver observer;
    struct Entry {
        RefPtr<EventListener> listener;
    };

    std::vector<Entry> listeners; // registration order
    Node* runningScene = nullptr;
    Touch touch;
    bool touchActive = false;
    std::vector<RefPtr<EventListenerTouchOneByOne>> touchOwners;

    // Listeners of the given type that may receive input now, in the order they are asked.
    // Touches reach only visible nodes; keys reach every running node's listeners.
    // The snapshot keeps them alive while callbacks add or remove listeners.
    std::vector<RefPtr<EventListener>> eligible(EventListener::Type type) {
        std::vector<const Entry*> fixed, graph;
        for (const Entry& e : listeners) {
            EventListener* l = e.listener.get();
            if (l->getType() != type || !l->isEnabled())
                continue;
            (l->m_node ? graph : fixed).push_back(&e);
        }
        // Lower values come first, so -1 is asked before 5; the stable sort keeps registration
        // order among equals.
        std::stable_sort(fixed.begin(), fixed.end(), [](const Entry* a, const Entry* b) {
            return a->listener->m_fixedPriority < b->listener->m_fixedPriority;
        });

        std::unordered_map<const Node*, size_t> order;
        if (!graph.empty()) {
            std::vector<Node*> roots;
            if (Node* running = runningScene)
                roots.push_back(running);
            for (const Entry* e : graph) {
                Node* root = rootOf(e->listener->m_node);
                if (std::find(roots.begin(), roots.end(), root) == roots.end())
                    roots.push_back(root);
            }
            // All roots share one map, so numbering continues from tree to tree: if the running
            // scene takes 0 to 9, the next root's nodes start at 10 and are asked before it.
            for (Node* root : roots)
                numberInDrawingOrder(root, type == EventListener::Type::TouchOneByOne, order);
        }
        std::vector<std::pair<size_t, const Entry*>> ranked;
        for (const Entry* e : graph) {
            Node* node = e->listener->m_node;
            auto it = order.find(node);
            // A node missing from the map lies in an invisible subtree.
            if (node->isRunning() && it != order.end())
                ranked.emplace_back(it->second, e);
        }
        // Drawn last is asked first; listeners of one node keep their registration order.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });

        std::vector<RefPtr<EventListener>> result;
        result.reserve(fixed.size() + ranked.size());
        for (const Entry* e : fixed)
            result.emplace_back(e->listener.get());
        for (const auto& r : ranked)
            result.emplace_back(r.second->listener.get());
        return result;
    }

    void began(const Vec2& location) {
        if (touchActive)
            finish(TouchPhase::Cancelled); // a new touch replaces one that never ended
        touch.setTouchInfo(0, location, true);
        touchActive = true;
        Event event;
        for (const RefPtr<EventListener>& l : eligible(EventListener::Type::TouchOneByOne)) {
            auto* t = static_cast<EventListenerTouchOneByOne*>(l.get());
            if (!t->m_registered || !t->onTouchBegan)
                continue;
            // A listener that removes itself inside its own callback does not become an owner,
            // even if it returns true.
            if (!t->onTouchBegan(&touch, &event) || !t->m_registered)
                continue;
            touchOwners.emplace_back(t);
            if (t->isSwallowTouches() || event.isStopped())
                break;
        }
    }

    void moved(const Vec2& location) {
        if (!touchActive)
            return;
        touch.setTouchInfo(0, location, false);
        Event event;
        // A callback may end the touch or clear all listeners, which changes touchOwners, so the
        // loop runs over a copy.
        auto owners = touchOwners;
        for (const auto& t : owners) {
            if (event.isStopped())
                break;
            if (t->m_registered && t->onTouchMoved)
                t->onTouchMoved(&touch, &event);
        }
    }

    void finish(TouchPhase phase) {
        if (!touchActive)
            return;
        // The touch is closed before any callback runs, so a touch dispatched from inside one
        // starts afresh instead of cancelling this one again.
        touchActive = false;
        auto owners = std::move(touchOwners);
        touchOwners.clear();
        Event event;
        for (const auto& t : owners) {
            if (event.isStopped())
                break;
            if (!t->m_registered)
                continue;
            auto& handler = phase == TouchPhase::Ended ? t->onTouchEnded : t->onTouchCancelled;
            if (handler)
                handler(&touch, &event);
        }
    }
};

template <> struct EngineTeardown<EventDispatcher> {
    static void destroy(Engine& engine, void* object) {
        delete static_cast<EventDispatcher*>(object);
        engine.setNodeListeners(nullptr);
    }
};

EventDispatcher& Engine::events() {
    return service<EventDispatcher>(Slot::Events, [this] {
        auto* dispatcher = new EventDispatcher();
        // Lets nodes reach removeEventListenersForTarget() through the NodeListeners interface.
        setNodeListeners(dispatcher);
        return dispatcher;
    });
}

EventDispatcher::EventDispatcher() : m_impl(new Impl) {}

EventDispatcher::~EventDispatcher() {
    // Clears m_registered on listeners that others still hold, and releases the rest while m_impl
    // still exists.
    removeAllEventListeners();
    delete m_impl;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // A registered listener is left as it is, so the list holds it at most once; it must be
    // removed before it can move to another node or priority.
    if (!listener || !node || listener->m_registered)
        return;
    listener->m_node = node;
    listener->m_fixedPriority = 0;
    listener->m_registered = true;
    m_impl->listeners.push_back({RefPtr<EventListener>(listener)});
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->m_registered)
        return;
    // A null node is what places the listener in the fixed group in eligible().
    listener->m_node = nullptr;
    listener->m_fixedPriority = priority;
    listener->m_registered = true;
    m_impl->listeners.push_back({RefPtr<EventListener>(listener)});
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    auto& v = m_impl->listeners;
    auto it =
        std::find_if(v.begin(), v.end(), [&](const Impl::Entry& e) { return e.listener.get() == listener; });
    if (it == v.end())
        return;
    RefPtr<EventListener> keep = it->listener; // the erase may drop the last reference
    keep->m_registered = false;
    v.erase(it);
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    if (!node)
        return;
    auto& v = m_impl->listeners;
    // Holds the listeners until the loop is over, so that no destructor runs while the iterator is
    // in use.
    std::vector<RefPtr<EventListener>> removed;
    for (auto it = v.begin(); it != v.end();) {
        if (it->listener->m_node == node) {
            removed.push_back(it->listener);
            it->listener->m_registered = false;
            it = v.erase(it);
        } else {
            ++it;
        }
    }
    // The listeners' callbacks may hold the last references to objects that point back here.
    removed.clear();
}

// Takes the list out first, so the listeners are released on return, when the dispatcher is
// already empty. A touch under way is dropped without a cancelled callback.
void EventDispatcher::removeAllEventListeners() {
    std::vector<Impl::Entry> old;
    old.swap(m_impl->listeners);
    for (auto& e : old)
        e.listener->m_registered = false;
    m_impl->touchOwners.clear();
    m_impl->touchActive = false;
}

void EventDispatcher::setRunningScene(Node* scene) {
    // eligible() walks this tree for node listeners, so the pointer must be replaced or cleared
    // before the scene is destroyed.
    m_impl->runningScene = scene;
}

size_t EventDispatcher::getListenerCount() const {
    return m_impl->listeners.size();
}

void EventDispatcher::setInputObserver(InputObserver observer) {
    m_impl->observer = std::move(observer);
}

void EventDispatcher::dispatchTouch(TouchPhase phase, const Vec2& location) {
    if (m_impl->observer.touch)
        m_impl->observer.touch(phase, location);
    switch (phase) {
    case TouchPhase::Began:
        m_impl->began(location);
        break;
    case TouchPhase::Moved:
        m_impl->moved(location);
        break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
        // Owners see the final position in their ended or cancelled callback; without an active
        // touch, the stored one stays unchanged.
        if (m_impl->touchActive)
            m_impl->touch.setTouchInfo(0, location, false);
        m_impl->finish(phase);
        break;
    }
}

void EventDispatcher::dispatchKey(KeyCode code, bool pressed) {
    if (m_impl->observer.key)
        m_impl->observer.key(code, pressed);
    Event event;
    for (const RefPtr<EventListener>& l : m_impl->eligible(EventListener::Type::Keyboard)) {
        if (event.isStopped())
            break;
        auto* k = static_cast<EventListenerKeyboard*>(l.get());
        if (!k->m_registered)
            continue;
        auto& handler = pressed ? k->onKeyPressed : k->onKeyReleased;
        if (handler)
            handler(code, &event);
    }
}

} // namespace se
