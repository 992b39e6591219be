#include "se/director/Director.h"

#include "se/base/AutoreleasePool.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/Scheduler.h"
#include "se/image/TextureCache.h"
#include "se/input/EventDispatcher.h"
#include "se/render/GLView.h"
#include "se/scene/ActionManager.h"
#include "se/scene/Scene.h"

namespace se {

// The scenes go first, while everything their nodes' destructors reach still exists; what was
// queued for the main thread goes before them, since it may name them.
template <> struct EngineTeardown<Director> {
    static void destroy(Engine& engine, void* object) {
        auto* director = static_cast<Director*>(object);
        if (engine.has(Engine::Slot::MainQueue))
            engine.mainQueue().clear();
        director->purgeScenes();
        if (engine.has(Engine::Slot::SceneContext))
            engine.scene().getActionManager().clear();
        engine.releasePool().drain();
        delete director;
    }
};

Director& Engine::director() {
    SE_ASSERT_MAIN_THREAD();
    return service<Director>(Slot::Director, [this] { return new Director(*this); });
}

void Director::reset() {
    Engine& engine = Engine::current();
    if (engine.has(Engine::Slot::MainQueue))
        engine.mainQueue().clear();
    engine.drop(Engine::Slot::Director);
    engine.drop(Engine::Slot::Events);
    engine.drop(Engine::Slot::SceneContext);
}

Director::Director(Engine& engine) : m_engine(engine) {}

Director::~Director() = default;

void Director::setRunningScene(Scene* scene) {
    m_runningScene = scene;
    m_engine.events().setRunningScene(scene);
}

void Director::runWithScene(Scene* scene) {
    SE_ASSERT_MAIN_THREAD();
    if (m_runningScene || !scene)
        return;
    setRunningScene(scene);
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
}

void Director::replaceScene(Scene* scene) {
    SE_ASSERT_MAIN_THREAD();
    if (!scene || scene == m_runningScene.get())
        return;
    if (!m_runningScene) {
        runWithScene(scene);
        return;
    }
    m_nextScene = scene;
}

void Director::switchScene() {
    {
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
    // The old scene's pictures go with it, unless the new one (or anything else) holds them.
    m_engine.textures().releaseUnusedTextures();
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
    SE_ASSERT_MAIN_THREAD();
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
    SceneContext& context = m_engine.scene();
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
