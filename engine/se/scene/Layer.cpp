/*
 * Makes a node the size of the window, placed without regard to its centred anchor.
 */
#include "se/scene/Layer.h"

#include "se/scene/SceneContext.h"

namespace se {

Layer::Layer() {
    m_ignoreAnchor = true;
    m_anchor = {0.5f, 0.5f};
}

Layer* Layer::create() {
    return createAutoreleased<Layer>();
}

bool Layer::init() {
    setContentSize(SceneContext::get().getWinSize());
    return true;
}

} // namespace se
