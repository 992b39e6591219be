#pragma once

#include "se/base/Ref.h"

namespace se {

class Node;

// Something that changes a node over time. The action manager steps it with the
// director's frame time; finite actions report isDone() once their duration has passed.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual void startWithTarget(Node* target) { m_target = target; }
    // Also called from inside step() when the target goes away (removed, cleaned up); a
    // composite checks getTarget() after stepping a child and stops work when it reads null.
    virtual void stop() { m_target = nullptr; }
    virtual void step(float dt) = 0;
    virtual bool isDone() const { return true; }

    Node* getTarget() const { return m_target; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }

protected:
    Node* m_target = nullptr; // not retained here: the action manager retains it while the action runs
    int m_tag = INVALID_TAG;
};

// An action with a duration: update(t) receives the completed fraction t in [0, 1], and
// exactly 1 on the step that completes it. The first step already counts its dt.
class ActionInterval : public Action {
public:
    bool initWithDuration(float duration);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    virtual void update(float /*t*/) {}
    float getDuration() const { return m_duration; }
    float getElapsed() const { return m_elapsed; }
    // Time stepped past the end; a sequence hands it on so that no frame time is lost.
    virtual float getOvershoot() const;

protected:
    // Accumulated float frame steps land within this of a duration; it counts as reached.
    static constexpr float kTimeEpsilon = 1e-5f;
    float m_duration = 0;
    float m_elapsed = 0;
};

// Acts once, on its first step, and takes no time.
class ActionInstant : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return m_done; }

protected:
    bool m_done = false;
};

} // namespace se
