/*
 * Turns frame times into the completed fraction that update() receives.
 */
#include "actions/Action.h"

#include <algorithm>

namespace se {

bool ActionInterval::initWithDuration(float duration) {
    m_duration = std::max(duration, 0.f);
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_elapsed = 0;
    m_firstTick = true;
}

void ActionInterval::step(float dt) {
    // The first step's dt is ignored, so the action begins at t = 0: steps of 0.5 over a duration
    // of 1 give 0, 0.5, 1.
    if (m_firstTick) {
        m_firstTick = false;
        m_elapsed = 0;
    } else {
        m_elapsed += dt;
    }
    // A zero duration goes straight to 1 instead of dividing by zero.
    const float t = m_duration > 0 ? std::clamp(m_elapsed / m_duration, 0.f, 1.f) : 1.f;
    update(t);
}

} // namespace se
