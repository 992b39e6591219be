#pragma once

#include "base/Engine.h"
#include "base/RefPtr.h"
#include "base/Types.h"
#include "scene/SceneContext.h"

namespace se {

class ActionManager;
class EventDispatcher;
class GLView;
class RenderQueue;
class Scene;
class Scheduler;

// Runs the scenes one frame at a time (a platform drives it from its clock, tests with fixed
// steps): switches scenes, steps the scene context's timers and actions, draws. One per engine
// (Engine::director()); the event dispatcher, scheduler, action manager and view are its
// engine's, where nodes and widgets reach them, and the getters here forward to them.
// Main thread only.
class Director {
public:
    // The current engine's director.
    static Director& getInstance() { return Engine::current().director(); }
    // Drops every scene, action, timer and listener and restores defaults (tests, engine restart).
    static void reset();

    void runWithScene(Scene* scene);
    // The old scene exits and is released once the new one is running (at the next frame start).
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return m_runningScene.get(); }
    // Stops the frame loop; the next stepFrame takes the scenes down and the platform ends the app.
    void end();
    bool isEnded() const { return m_ended; }

    // Window and design resolution (the view decides the frame size in pixels).
    void setOpenGLView(GLView* view) { m_engine.scene().setView(view); }
    GLView* getOpenGLView() const { return m_engine.scene().getView(); }
    // The view's design resolution; without a view, the size set here (720 x 1280 by default).
    Size getWinSize() const { return m_engine.scene().getWinSize(); }
    void setWinSizeWithoutView(const Size& size) { m_engine.scene().setWinSizeWithoutView(size); }
    Size getVisibleSize() const { return getWinSize(); }
    float getContentScaleFactor() const { return m_engine.scene().getContentScaleFactor(); }
    void setContentScaleFactor(float s) { m_engine.scene().setContentScaleFactor(s); }

    void setAnimationInterval(float seconds) { m_animationInterval = seconds; }
    float getAnimationInterval() const { return m_animationInterval; }
    void setDisplayStats(bool on) { m_displayStats = on; }
    bool isDisplayStats() const { return m_displayStats; }
    void stopAnimation() { m_animating = false; }
    void startAnimation() { m_animating = true; }
    bool isAnimating() const { return m_animating; }

    // One frame: scene switch, main-thread queue, scheduler, actions, drawing into queue
    // (when given), then the release pool drains. Does nothing once ended or while stopped.
    void stepFrame(float dt, RenderQueue* queue = nullptr);
    unsigned long getTotalFrames() const { return m_totalFrames; }

    Scheduler& getScheduler() { return m_engine.scene().getScheduler(); }
    ActionManager& getActionManager() { return m_engine.scene().getActionManager(); }
    EventDispatcher& getEventDispatcher() { return m_engine.events(); }
    // The scene that replaces the running one at the next frame, if any.
    Scene* getNextScene() const { return m_nextScene.get(); }

    ~Director();

private:
    friend class Engine;
    friend struct EngineTeardown<Director>;
    explicit Director(Engine& engine);
    void switchScene();
    void purgeScenes();
    void setRunningScene(Scene* scene);

    Engine& m_engine;
    RefPtr<Scene> m_runningScene;
    RefPtr<Scene> m_nextScene;
    float m_animationInterval = 1.f / 60.f;
    bool m_displayStats = false;
    bool m_animating = true;
    bool m_ended = false;
    unsigned long m_totalFrames = 0;
};

} // namespace se
