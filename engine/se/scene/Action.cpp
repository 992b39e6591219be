/*
 * Turns frame steps into a completed fraction passed to update(); startWithTarget resets the
 * progress, so an action can be run again.
 */
#include "se/scene/Action.h"

#include <algorithm>

namespace se {

bool ActionInterval::initWithDuration(float duration) {
    m_duration = std::max(duration, 0.f);
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_elapsed = 0;
}

bool ActionInterval::isDone() const {
    return m_elapsed + kTimeEpsilon >= m_duration;
}

float ActionInterval::getOvershoot() const {
    return std::max(0.f, m_elapsed - m_duration);
}

void ActionInterval::step(float dt) {
    m_elapsed += std::max(dt, 0.f);
    // Testing isDone() first also keeps a zero duration from being divided by.
    update(isDone() ? 1.f : std::clamp(m_elapsed / m_duration, 0.f, 1.f));
}

void ActionInstant::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_done = false;
}

void ActionInstant::step(float dt) {
    // Counted even once done: with zero duration, a first step of 0.25 leaves 0.25 as overshoot.
    m_elapsed += std::max(dt, 0.f);
    if (m_done)
        return;
    m_done = true;
    update(1.f);
}

} // namespace se
