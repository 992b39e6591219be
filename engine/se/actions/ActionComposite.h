#pragma once

#include "se/base/RefPtr.h"
#include "se/scene/Action.h"

#include <initializer_list>
#include <vector>

namespace se {

// Waits.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    bool init(float duration) { return initWithDuration(duration); }
};

// Runs its actions one after the other; the time left over when one ends goes to the next,
// so a step that crosses several boundaries runs all of them in the same frame.
class Sequence : public ActionInterval {
public:
    static Sequence* create(std::initializer_list<ActionInterval*> actions);
    static Sequence* create(const std::vector<ActionInterval*>& actions);
    template <typename... More> static Sequence* create(ActionInterval* first, More*... more) {
        return create(std::vector<ActionInterval*>{first, more...});
    }
    bool init(const std::vector<ActionInterval*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return m_index >= m_actions.size(); }
    float getOvershoot() const override { return m_overshoot; }

private:
    std::vector<RefPtr<ActionInterval>> m_actions;
    size_t m_index = 0;
    float m_overshoot = 0;
};

// Runs its actions together; done when the longest is.
class Spawn : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<ActionInterval*> actions);
    static Spawn* create(const std::vector<ActionInterval*>& actions);
    template <typename... More> static Spawn* create(ActionInterval* first, More*... more) {
        return create(std::vector<ActionInterval*>{first, more...});
    }
    bool init(const std::vector<ActionInterval*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override;

private:
    std::vector<RefPtr<ActionInterval>> m_actions;
};

// Restarts its action whenever it ends, carrying the leftover time; never done.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    bool init(ActionInterval* action);
    ActionInterval* getInnerAction() const { return m_inner.get(); }

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }

private:
    RefPtr<ActionInterval> m_inner;
};

} // namespace se
