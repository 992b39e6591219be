#pragma once

#include "se/base/RefPtr.h"
#include "se/scene/Node.h"

namespace se {

class Sprite;

// Shows the part of a sprite that a percentage reveals, as a bar growing from its midpoint.
class ProgressTimer : public Node {
public:
    enum class Type { Bar };

    static ProgressTimer* create(Sprite* sprite);
    ProgressTimer();
    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    // The content size follows the sprite's.
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return m_sprite.get(); }
    void setType(Type type) { m_type = type; }
    Type getType() const { return m_type; }
    // Where the bar grows from, in fractions of the content (0, 0) = bottom-left.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return m_midpoint; }
    // 1 on an axis: that axis follows the percentage; 0: that axis is always full.
    void setBarChangeRate(const Vec2& rate);
    const Vec2& getBarChangeRate() const { return m_barChangeRate; }
    // Clamped to 0..100.
    void setPercentage(float percentage);
    float getPercentage() const { return m_percentage; }

    // The revealed part of the content, in the timer's own coordinates.
    Rect getRevealedRect() const;

    void draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) override;
    const char* getTypeName() const override { return "ProgressTimer"; }
    void describe(DumpFields& fields) const override;

private:
    RefPtr<Sprite> m_sprite;
    Type m_type = Type::Bar;
    Vec2 m_midpoint{0.5f, 0.5f};
    Vec2 m_barChangeRate{1, 1};
    float m_percentage = 0;
};

} // namespace se
