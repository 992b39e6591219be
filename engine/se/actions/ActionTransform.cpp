/*
 * Moves, turns, hops and scales a node by interpolating from a state captured in startWithTarget.
 * Each update computes the value afresh from that start and t, so rounding does not build up from
 * frame to frame. From t = 1 on, the end value is set without multiplying by t, so an overshooting
 * t cannot carry the node past it.
 */
#include "se/actions/ActionTransform.h"

#include "se/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace se {

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    return createAutoreleased<RotateBy>(duration, deltaDegrees);
}

bool RotateBy::init(float duration, float deltaDegrees) {
    m_delta = deltaDegrees;
    return initWithDuration(duration);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target ? target->getRotation() : 0.f;
}

void RotateBy::update(float t) {
    if (m_target)
        m_target->setRotation(t >= 1.f ? m_start + m_delta : m_start + m_delta * t);
}

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps) {
    return createAutoreleased<JumpBy>(duration, delta, height, jumps);
}

bool JumpBy::init(float duration, const Vec2& delta, float height, int jumps) {
    m_delta = delta;
    m_height = height;
    // At least one hop: with zero, t * m_jumps would stay 0 and the node would slide without
    // rising.
    m_jumps = std::max(jumps, 1);
    return initWithDuration(duration);
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target ? target->getPosition() : Vec2();
}

void JumpBy::update(float t) {
    if (!m_target)
        return;
    if (t >= 1.f) {
        m_target->setPosition(m_start + m_delta);
        return;
    }
    // Each hop is a parabola over its share of the time, peaking at `height` halfway.
    const float frac = std::fmod(t * float(m_jumps), 1.f);
    // The factor 4 makes the peak exactly m_height, as frac * (1 - frac) is at most 0.25. With two
    // jumps, t = 0.25 gives frac 0.5 and full height; t = 0.5 gives frac 0, back on the line.
    const float lift = m_height * 4.f * frac * (1.f - frac);
    m_target->setPosition(m_start + Vec2(m_delta.x * t, m_delta.y * t + lift));
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return createAutoreleased<MoveBy>(duration, delta);
}

bool MoveBy::init(float duration, const Vec2& delta) {
    m_delta = delta;
    return initWithDuration(duration);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target ? target->getPosition() : Vec2();
}

void MoveBy::update(float t) {
    if (m_target)
        m_target->setPosition(t >= 1.f ? m_start + m_delta : m_start + m_delta * t);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return createAutoreleased<MoveTo>(duration, position);
}

bool MoveTo::init(float duration, const Vec2& position) {
    m_end = position;
    // The zero delta is a placeholder, since the distance depends on where the node is when the
    // action starts.
    return MoveBy::init(duration, Vec2());
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Must follow the base call, which sets m_start. From (10, 0) to (30, 40) the delta is (20,
    // 40), and MoveBy::update does the rest.
    m_delta = m_end - m_start;
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return createAutoreleased<ScaleTo>(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return createAutoreleased<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY) {
    m_endX = scaleX;
    m_endY = scaleY;
    return initWithDuration(duration);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_startX = target ? target->getScaleX() : 1.f;
    m_startY = target ? target->getScaleY() : 1.f;
}

void ScaleTo::update(float t) {
    if (!m_target)
        return;
    m_target->setScaleX(t >= 1.f ? m_endX : m_startX + (m_endX - m_startX) * t);
    m_target->setScaleY(t >= 1.f ? m_endY : m_startY + (m_endY - m_startY) * t);
}

} // namespace se
