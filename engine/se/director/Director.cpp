#include "se/director/Director.h"

#include "se/base/AutoreleasePool.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/Scheduler.h"
#include "se/input/EventDispatcher.h"
#include "se/render/GLView.h"
#include "se/scene/ActionManager.h"
#include "se/scene/Scene.h"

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
    // Tear down while the director is still complete: destructors of the nodes released
    // here may still reach the scheduler or the event dispatcher.
    SceneContext& context = SceneContext::get();
    MainThreadQueue::instance().clear();
    Director* old = instanceSlot();
    if (old)
        old->purgeScenes();
    context.getActionManager().clear();
    AutoreleasePool::current().drain();
    if (old)
        old->m_eventDispatcher->removeAllEventListeners();
    context.reset();
    AutoreleasePool::current().drain();
    if (!old)
        return;
    instanceSlot() = nullptr;
    context.setListeners(nullptr);
    delete old;
}

Director::Director() : m_eventDispatcher(std::make_unique<EventDispatcher>()) {
    SceneContext::get().setListeners(m_eventDispatcher.get());
}

Director::~Director() = default;

void Director::setRunningScene(Scene* scene) {
    m_runningScene = scene;
    m_eventDispatcher->setRunningScene(scene);
}

void Director::runWithScene(Scene* scene) {
    if (m_runningScene || !scene)
        return;
    setRunningScene(scene);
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
    m_nextScene = scene;
}

void Director::switchScene() {
    RefPtr<Scene> old = m_runningScene;
    setRunningScene(m_nextScene.get());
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
    setRunningScene(nullptr);
    m_nextScene.reset();
    if (old) {
        old->onExit();
        old->cleanup();
    }
}

void Director::end() {
    m_ended = true;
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
    SceneContext& context = SceneContext::get();
    if (m_nextScene)
        switchScene();
    context.getScheduler().update(dt);
    context.getActionManager().update(dt);
    if (m_nextScene)
        switchScene(); // a scene replaced during this frame is the one drawn
    if (queue && m_runningScene) {
        const GLView* view = context.getView();
        m_runningScene->visit(*queue, view ? view->getDesignToFramebufferTransform() : AffineTransform(),
                              255);
    }
    ++m_totalFrames;
    AutoreleasePool::current().drain();
}

} // namespace se
