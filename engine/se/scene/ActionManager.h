#pragma once

#include "se/base/RefPtr.h"
#include "se/scene/Action.h"

#include <vector>

namespace se {

class Node;

// Steps every running action once per frame, in the order they were started. It retains
// each action's target until the action is gone, so an action may remove its own node.
class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(const Node* target);
    void removeActionByTag(int tag, const Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);
    void update(float dt);
    void clear();

private:
    struct Entry {
        RefPtr<Action> action;
        Node* target;
        bool paused;
        bool removed;
    };
    std::vector<Entry> m_entries;
    bool m_updating = false;
    void compact();
};

} // namespace se
