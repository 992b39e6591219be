/*
 * Builds a root node whose content size is the window size read once, when init() runs.
 */
#include "se/scene/Scene.h"

#include "se/base/Engine.h"
#include "se/scene/SceneContext.h"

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
