/*
 * Makes a scene node as large as the window was at init, positioned by its corner with the centre
 * as pivot.
 */
#include "scene/Scene.h"

#include "base/Engine.h"
#include "scene/SceneContext.h"

namespace se {

Scene::Scene() {
    m_ignoreAnchor = true;
    m_anchor = {0.5f, 0.5f};
}

Scene* Scene::create() {
    return createAutoreleased<Scene>();
}

bool Scene::init() {
    setContentSize(Engine::current().scene().getWinSize());
    return true;
}

} // namespace se
