#include "scene/Scene.h"

#include "director/Director.h"

namespace se {

Scene::Scene() {
    m_ignoreAnchor = true;
    m_anchor = {0.5f, 0.5f};
}

Scene* Scene::create() { return createAutoreleased<Scene>(); }

bool Scene::init() {
    setContentSize(Director::getInstance().getWinSize());
    return true;
}

} // namespace se
