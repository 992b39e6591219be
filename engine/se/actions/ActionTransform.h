/*
 * Declares the actions that change a node's position, rotation or scale over time. Their settings
 * are kept by init, and the starting state is filled in by startWithTarget, so it must run before
 * update.
 */
#pragma once

#include "se/base/Types.h"
#include "se/scene/Action.h"

namespace se {

// Rotation relative to where the node stands when the action starts (degrees, clockwise).
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaDegrees);
    bool init(float duration, float deltaDegrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    // m_start is read again at each start, so running a 90 degree turn twice from 0 ends at 180.
    float m_delta = 0, m_start = 0;
};

// Hops `jumps` times along `delta`, each hop rising `height` above the straight line.
class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);
    bool init(float duration, const Vec2& delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 m_delta, m_start;
    float m_height = 0;
    int m_jumps = 1;
};

// Shifts the node by a fixed offset from where it stands at the start.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    bool init(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 m_delta, m_start;
};

// Ends at a fixed position, by turning it into an offset at the start and inheriting MoveBy's
// update.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    bool init(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;

private:
    Vec2 m_end;
};

// Scales each axis separately from its current value to an absolute end value, not a factor of the
// current one.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_endX = 1, m_endY = 1, m_startX = 1, m_startY = 1;
};

} // namespace se
