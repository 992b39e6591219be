#pragma once

#include "base/Ref.h"

namespace se {

class Node;

// Something that changes a node over time. The action manager steps it with the
// director's frame time; finite actions report isDone() once their duration has passed.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual void startWithTarget(Node* target) { m_target = target; }
    virtual void stop() { m_target = nullptr; }
    virtual void step(float dt) = 0;
    virtual bool isDone() const { return true; }

    Node* getTarget() const { return m_target; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }

protected:
    Node* m_target = nullptr;  // not retained: the manager drops actions with their target
    int m_tag = INVALID_TAG;
};

// An action with a duration: update(t) receives the completed fraction t in [0, 1].
class ActionInterval : public Action {
public:
    bool initWithDuration(float duration);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return m_elapsed >= m_duration; }
    virtual void update(float t) = 0;
    float getDuration() const { return m_duration; }
    float getElapsed() const { return m_elapsed; }

protected:
    float m_duration = 0;
    float m_elapsed = 0;
    bool m_firstTick = true;
};

// Runs once, on its first step.
class ActionInstant : public ActionInterval {
public:
    bool init() { return initWithDuration(0); }
};

} // namespace se
