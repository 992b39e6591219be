/*
 * Drives the scenes one frame at a time. stepFrame() applies a pending scene change, updates the
 * scheduler and then the actions, draws the running scene and drains the release pool.
 * replaceScene() only records the next scene while one is running, so that scene is not taken down
 * in the middle of its own callbacks; switchScene() makes the exchange between the steps. end()
 * sets a flag, and the following stepFrame() removes the scenes.
 */
#include "director/Director.h"

#include "actions/ActionManager.h"
#include "base/AutoreleasePool.h"
#include "core/MainThreadQueue.h"
#include "core/Scheduler.h"
#include "input/EventDispatcher.h"
#include "platform/GLView.h"
#include "scene/Scene.h"

namespace se {

namespace {
Director*& instanceSlot() {
    static Director* director = nullptr;
    return director;
}
} // namespace

Director& Director::getInstance() {
    Director*& d = instanceSlot();
    if (!d)
        d = new Director();
    return *d;
}

Director* Director::getInstanceIfCreated() {
    return instanceSlot();
}

void Director::reset() {
    Director* old = instanceSlot();
    if (!old)
        return;
    // Tear down while the director is still complete: destructors of the nodes released
    // here may still reach the scheduler or the event dispatcher.
    MainThreadQueue::instance().clear();
    old->purgeScenes();
    old->m_actionManager->clear();
    AutoreleasePool::current().drain();
    old->m_eventDispatcher->removeAllEventListeners();
    // The new scheduler is in place before the old one is destroyed, so destructors of what its
    // callbacks held still find one to call.
    old->m_scheduler = std::make_unique<Scheduler>();
    old->m_view.reset();
    // A second drain, for objects autoreleased while the listeners, timers and view went.
    AutoreleasePool::current().drain();
    instanceSlot() = nullptr;
    delete old;
}

Director::Director()
    : m_scheduler(std::make_unique<Scheduler>()), m_actionManager(std::make_unique<ActionManager>()),
      m_eventDispatcher(std::make_unique<EventDispatcher>()) {}

Director::~Director() = default;

void Director::runWithScene(Scene* scene) {
    if (m_runningScene || !scene)
        return;
    // Set before onEnter(), so the hooks already see this scene as the running one.
    m_runningScene = scene;
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
}

void Director::replaceScene(Scene* scene) {
    if (!scene || scene == m_runningScene.get())
        return;
    if (!m_runningScene) {
        runWithScene(scene);
        return;
    }
    // A later call before the switch overwrites this one: the last scene asked for wins.
    m_nextScene = scene;
}

// Call only with m_nextScene set: the new running scene is used without a null check.
void Director::switchScene() {
    RefPtr<Scene> old = m_runningScene;
    m_runningScene = m_nextScene;
    // Cleared before the hooks run, so a replaceScene() made inside one is kept for the next
    // switch.
    m_nextScene.reset();
    if (old) {
        old->onExit();
        old->cleanup();
    }
    m_runningScene->onEnter();
    m_runningScene->onEnterTransitionDidFinish();
    // old is released here, after the new scene runs.
}

void Director::purgeScenes() {
    RefPtr<Scene> old = m_runningScene;
    m_runningScene.reset();
    m_nextScene.reset();
    if (old) {
        old->onExit();
        old->cleanup();
    }
}

void Director::end() {
    m_ended = true;
}

void Director::setOpenGLView(GLView* view) {
    m_view = view;
}

Size Director::getWinSize() const {
    return m_view ? m_view->getDesignResolutionSize() : m_winSizeWithoutView;
}

void Director::stepFrame(float dt, RenderQueue* queue) {
    if (m_ended) {
        // The frame after end() takes the scenes down; nothing runs after that.
        if (m_runningScene || m_nextScene) {
            purgeScenes();
            AutoreleasePool::current().drain();
        }
        return;
    }
    if (!m_animating)
        return;
    if (m_nextScene)
        switchScene();
    m_scheduler->update(dt);
    m_actionManager->update(dt);
    if (m_nextScene)
        switchScene(); // a scene replaced during this frame is the one drawn
    if (queue && m_runningScene)
        m_runningScene->visit(*queue, m_view ? m_view->getDesignToFramebufferTransform() : AffineTransform(),
                              255);
    ++m_totalFrames;
    AutoreleasePool::current().drain();
}

} // namespace se
