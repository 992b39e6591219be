/*
 * Holds running actions in one list, in start order, each entry retaining its action and its
 * target. Removal only flags an entry and stops the action; compact() later erases flagged entries
 * and releases their targets. While update() is stepping, that erasing waits until the loop ends,
 * so indexes stay valid when an action removes itself or others.
 */
#include "se/scene/ActionManager.h"

#include "se/scene/Action.h"
#include "se/scene/Node.h"

#include <algorithm>

namespace se {

ActionManager::~ActionManager() {
    clear();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target)
        return;
    m_entries.push_back({action, target, paused, false});
    // Retain the target while it has actions, so an action can remove its node safely.
    target->retain();
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    for (auto& e : m_entries) {
        if (e.action.get() == action && !e.removed) {
            e.removed = true;
            e.action->stop();
        }
    }
    if (!m_updating)
        compact();
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    for (auto& e : m_entries) {
        if (e.target == target && !e.removed) {
            e.removed = true;
            e.action->stop();
        }
    }
    if (!m_updating)
        compact();
}

// Stops only the earliest started match; others with the same tag keep running.
void ActionManager::removeActionByTag(int tag, const Node* target) {
    for (auto& e : m_entries) {
        if (e.target == target && !e.removed && e.action->getTag() == tag) {
            e.removed = true;
            e.action->stop();
            break;
        }
    }
    if (!m_updating)
        compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    for (const auto& e : m_entries)
        if (e.target == target && !e.removed && e.action->getTag() == tag)
            return e.action.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    return static_cast<size_t>(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.target == target && !e.removed;
    }));
}

// Touches only entries already present; an action added later follows the paused flag given to
// addAction.
void ActionManager::pauseTarget(const Node* target) {
    for (auto& e : m_entries)
        if (e.target == target)
            e.paused = true;
}

void ActionManager::resumeTarget(const Node* target) {
    for (auto& e : m_entries)
        if (e.target == target)
            e.paused = false;
}

void ActionManager::update(float dt) {
    m_updating = true;
    const size_t count = m_entries.size(); // actions started during the frame begin next frame
    for (size_t i = 0; i < count; ++i) {
        if (m_entries[i].removed || m_entries[i].paused)
            continue;
        // A step may add actions and reallocate the list, so entries are reached by index, not by
        // a held reference, and this RefPtr keeps the action alive throughout.
        RefPtr<Action> action = m_entries[i].action;
        action->step(dt);
        // If the step itself removed the action, stop() has already been called and must not run
        // twice.
        if (!m_entries[i].removed && action->isDone()) {
            m_entries[i].removed = true;
            action->stop();
        }
    }
    m_updating = false;
    compact();
}

void ActionManager::compact() {
    std::vector<Node*> released;
    auto it = std::remove_if(m_entries.begin(), m_entries.end(), [&](Entry& e) {
        if (e.removed)
            released.push_back(e.target);
        return e.removed;
    });
    m_entries.erase(it, m_entries.end());
    // Released only after the erase, because the last release destroys the node, and its teardown
    // may call back into this list.
    for (Node* n : released)
        n->release();
}

void ActionManager::clear() {
    for (auto& e : m_entries)
        e.removed = true;
    compact();
}

} // namespace se
