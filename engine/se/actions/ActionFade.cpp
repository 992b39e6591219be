/*
 * Fades a node's opacity in a straight line between the value read at start and a fixed end value.
 * FadeIn and FadeOut reuse this with end values of 255 and 0.
 */
#include "se/actions/ActionFade.h"

#include "se/scene/Node.h"

#include <cmath>

namespace se {

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return createAutoreleased<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, uint8_t opacity) {
    m_to = opacity;
    return initWithDuration(duration);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target ? target->getOpacity() : 255;
}

void FadeTo::update(float t) {
    if (!m_target)
        return;
    if (t >= 1.f) {
        m_target->setOpacity(m_to);
        return;
    }
    // Worked out in float so a fade downwards keeps its sign: 200 to 100 at t = 0.25 gives 175.
    const float value = float(m_from) + (float(m_to) - float(m_from)) * t;
    m_target->setOpacity(static_cast<uint8_t>(std::lround(value)));
}

FadeIn* FadeIn::create(float duration) {
    return createAutoreleased<FadeIn>(duration);
}

FadeOut* FadeOut::create(float duration) {
    return createAutoreleased<FadeOut>(duration);
}

} // namespace se
