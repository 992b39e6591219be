/*
 * Draws a sprite cropped to the part that a percentage uncovers. The setters store clamped inputs,
 * getRevealedRect() turns them into a rectangle scaled by the content size that setSprite() took
 * from the sprite, and draw() has the sprite build a single quad for that rectangle, queued with
 * the sprite's own texture and blend mode.
 */
#include "se/scene/ProgressTimer.h"

#include "se/render/RenderQueue.h"
#include "se/scene/SceneDump.h"
#include "se/scene/Sprite.h"

#include <algorithm>
#include <new>

namespace se {

namespace {
float clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}
} // namespace

ProgressTimer::ProgressTimer() {
    m_anchor = {0.5f, 0.5f};
}
ProgressTimer::~ProgressTimer() = default;

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new (std::nothrow) ProgressTimer();
    if (timer && timer->initWithSprite(sprite)) {
        timer->autorelease();
        return timer;
    }
    delete timer;
    return nullptr;
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    m_sprite = sprite;
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

void ProgressTimer::setMidpoint(const Vec2& midpoint) {
    m_midpoint = {clamp01(midpoint.x), clamp01(midpoint.y)};
}

void ProgressTimer::setBarChangeRate(const Vec2& rate) {
    m_barChangeRate = {clamp01(rate.x), clamp01(rate.y)};
}

void ProgressTimer::setPercentage(float percentage) {
    m_percentage = std::clamp(percentage, 0.f, 100.f);
}

// With content 200 x 40, midpoint (0.5, 0.5), rate (1, 0) and 25 percent, fx is 0.25 and fy is 1,
// so the result starts at (75, 0) and measures 50 x 40.
Rect ProgressTimer::getRevealedRect() const {
    const float alpha = m_percentage / 100.f;
    // Per axis, the revealed fraction: full where the rate is 0, the percentage where it is 1.
    const float fx = 1 - m_barChangeRate.x * (1 - alpha);
    const float fy = 1 - m_barChangeRate.y * (1 - alpha);
    // The hidden share is split in proportion to the midpoint, which keeps the rectangle inside
    // the content because the setters hold every factor in 0..1.
    const float minX = m_midpoint.x * (1 - fx), minY = m_midpoint.y * (1 - fy);
    const float w = m_contentSize.width, h = m_contentSize.height;
    return Rect(minX * w, minY * h, fx * w, fy * h);
}

void ProgressTimer::draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) {
    if (!m_sprite)
        return;
    // Multiplying before dividing keeps the precision: 128 and 128 give 16384 / 255 = 64.
    const uint8_t spriteOpacity = static_cast<uint8_t>(unsigned(opacity) * m_sprite->getOpacity() / 255);
    Quad quad;
    // The sprite's own content matches ours, so the revealed rectangle maps onto it one to one.
    if (spriteOpacity > 0 && m_sprite->buildQuad(quad, toWorld, spriteOpacity, getRevealedRect()))
        queue.addQuads(m_sprite->getTexture(), &quad, 1, m_sprite->getBlendMode());
}

void ProgressTimer::describe(DumpFields& fields) const {
    Node::describe(fields);
    fields.add("percentage", m_percentage);
    fields.add("texture", m_sprite ? m_sprite->getFileName() : std::string());
}

} // namespace se
