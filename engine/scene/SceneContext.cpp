/*
 * Creates the engine's scene context on first use and holds what nodes share: the scheduler, the
 * action manager and the window size.
 */
#include "scene/SceneContext.h"

#include "base/Engine.h"
#include "core/Scheduler.h"
#include "render/GLView.h"
#include "scene/ActionManager.h"

namespace se {

SceneContext& Engine::scene() {
    return service<SceneContext>(Slot::SceneContext, [this] { return new SceneContext(*this); });
}

SceneContext::SceneContext(Engine& engine)
    : m_engine(engine), m_scheduler(std::make_unique<Scheduler>()),
      m_actionManager(std::make_unique<ActionManager>()) {}

// Defaulted here because destroying the unique_ptr members needs the complete Scheduler and
// ActionManager types.
SceneContext::~SceneContext() = default;

NodeListeners* SceneContext::getListeners() const {
    return m_engine.nodeListeners();
}

void SceneContext::setView(GLView* view) {
    m_view = view;
}

Size SceneContext::getWinSize() const {
    return m_view ? m_view->getDesignResolutionSize() : m_winSizeWithoutView;
}

void SceneContext::reset() {
    m_actionManager->clear();
    // References obtained earlier from getScheduler() dangle from here on.
    m_scheduler = std::make_unique<Scheduler>();
    m_view.reset();
    m_winSizeWithoutView = {720, 1280};
    m_contentScale = 1.f;
}

} // namespace se
