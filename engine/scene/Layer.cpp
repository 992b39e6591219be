/*
 * Makes a node as large as the window was at init, positioned by its corner while the centre stays
 * its pivot.
 */
#include "scene/Layer.h"

#include "base/Engine.h"
#include "scene/SceneContext.h"

namespace se {

Layer::Layer() {
    m_ignoreAnchor = true;
    m_anchor = {0.5f, 0.5f};
}

Layer* Layer::create() {
    return createAutoreleased<Layer>();
}

bool Layer::init() {
    setContentSize(Engine::current().scene().getWinSize());
    return true;
}

} // namespace se
