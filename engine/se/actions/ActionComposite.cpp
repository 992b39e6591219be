/*
 * Combines actions: Sequence runs them one after another, Spawn side by side, and RepeatForever
 * restarts one without end. Each passes start, step and stop on to its inner actions. Time left
 * over when an inner action finishes is read from getOvershoot() and given to the next one, so
 * long frames do not make a chain drift. An inner step may stop the whole composite, so m_target
 * is tested again after it.
 */
#include "se/actions/ActionComposite.h"

#include <algorithm>

namespace se {

DelayTime* DelayTime::create(float duration) {
    return createAutoreleased<DelayTime>(duration);
}

Sequence* Sequence::create(std::initializer_list<ActionInterval*> actions) {
    return create(std::vector<ActionInterval*>(actions));
}

Sequence* Sequence::create(const std::vector<ActionInterval*>& actions) {
    return createAutoreleased<Sequence>(actions);
}

bool Sequence::init(const std::vector<ActionInterval*>& actions) {
    float total = 0;
    for (ActionInterval* a : actions) {
        // Null entries are skipped and add no time, so the list kept may be shorter than the one
        // passed in.
        if (!a)
            continue;
        m_actions.emplace_back(a);
        total += a->getDuration();
    }
    return initWithDuration(total);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_index = 0;
    m_overshoot = 0;
    if (!m_actions.empty())
        m_actions.front()->startWithTarget(target);
}

void Sequence::stop() {
    // Only the current action can be running; earlier ones were stopped in step() and later ones
    // have not started.
    if (m_index < m_actions.size() && m_actions[m_index]->getTarget())
        m_actions[m_index]->stop();
    ActionInterval::stop();
}

void Sequence::step(float dt) {
    dt = std::max(dt, 0.f);
    m_elapsed += dt;
    float slice = dt;
    if (m_actions.empty())
        m_overshoot = m_elapsed;
    while (m_index < m_actions.size()) {
        ActionInterval* current = m_actions[m_index].get();
        current->step(slice);
        if (!m_target || !current->isDone())
            return; // still running, or stopped from inside (the target went away)
        // With durations 0.3 and 0.5, a step of 1.0 leaves 0.7 for the second action. That leaves
        // 0.2, which stays in m_overshoot for an enclosing action to use.
        slice = current->getOvershoot();
        m_overshoot = slice;
        current->stop();
        if (++m_index < m_actions.size())
            m_actions[m_index]->startWithTarget(m_target);
    }
}

Spawn* Spawn::create(std::initializer_list<ActionInterval*> actions) {
    return create(std::vector<ActionInterval*>(actions));
}

Spawn* Spawn::create(const std::vector<ActionInterval*>& actions) {
    return createAutoreleased<Spawn>(actions);
}

bool Spawn::init(const std::vector<ActionInterval*>& actions) {
    float longest = 0;
    for (ActionInterval* a : actions) {
        if (!a)
            continue;
        m_actions.emplace_back(a);
        longest = std::max(longest, a->getDuration());
    }
    return initWithDuration(longest);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (auto& a : m_actions)
        a->startWithTarget(target);
}

void Spawn::stop() {
    for (auto& a : m_actions)
        if (a->getTarget())
            a->stop();
    ActionInterval::stop();
}

void Spawn::step(float dt) {
    m_elapsed += std::max(dt, 0.f);
    for (auto& a : m_actions) {
        // Finished actions are not stepped again while longer ones run on; they keep their target
        // until stop().
        if (!a->isDone())
            a->step(dt);
        if (!m_target)
            return;
    }
}

bool Spawn::isDone() const {
    // True at once for an empty list, so a Spawn without actions is done immediately.
    return std::all_of(m_actions.begin(), m_actions.end(),
                       [](const RefPtr<ActionInterval>& a) { return a->isDone(); });
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
    return createAutoreleased<RepeatForever>(action);
}

bool RepeatForever::init(ActionInterval* action) {
    if (!action)
        return false;
    m_inner = action;
    return initWithDuration(0);
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void RepeatForever::stop() {
    if (m_inner->getTarget())
        m_inner->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    m_elapsed += std::max(dt, 0.f);
    m_inner->step(dt);
    // Bounded: a huge step over a tiny inner action must not spin the frame.
    for (int rounds = 0; m_target && m_inner->isDone() && rounds < 1000; ++rounds) {
        const float left = m_inner->getOvershoot();
        m_inner->stop();
        m_inner->startWithTarget(m_target);
        // With an inner duration of 0.2 and a step of 0.5, two restarts run, with 0.3 and then 0.1
        // left to step. An inner action of no duration uses up no time, so it restarts once per
        // step and the remainder is dropped.
        if (left <= 0 || m_inner->getDuration() <= 0)
            break;
        m_inner->step(left);
    }
}

} // namespace se
