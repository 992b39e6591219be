#pragma once

#include "se/base/RefPtr.h"
#include "se/base/Types.h"
#include "se/scene/SceneContext.h"

#include <memory>

namespace se {

class ActionManager;
class EventDispatcher;
class GLView;
class RenderQueue;
class Scene;
class Scheduler;

// Runs the scenes one frame at a time (a platform drives it from its clock, tests with fixed
// steps): switches scenes, steps the scene context's timers and actions, draws. Owns the event
// dispatcher; the scheduler, action manager and view live in the scene context, where nodes
// reach them, and the getters here forward to it.
class Director {
public:
    static Director& getInstance();
    // Drops every scene, action, timer and listener and restores defaults (tests, engine restart).
    static void reset();
    // nullptr when no director exists (during and after reset()).
    static Director* getInstanceIfCreated();

    void runWithScene(Scene* scene);
    // The old scene exits and is released once the new one is running (at the next frame start).
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return m_runningScene.get(); }
    // Stops the frame loop; the next stepFrame takes the scenes down and the platform ends the app.
    void end();
    bool isEnded() const { return m_ended; }

    // Window and design resolution (the view decides the frame size in pixels).
    void setOpenGLView(GLView* view) { SceneContext::get().setView(view); }
    GLView* getOpenGLView() const { return SceneContext::get().getView(); }
    // The view's design resolution; without a view, the size set here (720 x 1280 by default).
    Size getWinSize() const { return SceneContext::get().getWinSize(); }
    void setWinSizeWithoutView(const Size& size) { SceneContext::get().setWinSizeWithoutView(size); }
    Size getVisibleSize() const { return getWinSize(); }
    float getContentScaleFactor() const { return SceneContext::get().getContentScaleFactor(); }
    void setContentScaleFactor(float s) { SceneContext::get().setContentScaleFactor(s); }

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

    Scheduler& getScheduler() { return SceneContext::get().getScheduler(); }
    ActionManager& getActionManager() { return SceneContext::get().getActionManager(); }
    EventDispatcher& getEventDispatcher() { return *m_eventDispatcher; }
    // The scene that replaces the running one at the next frame, if any.
    Scene* getNextScene() const { return m_nextScene.get(); }

    ~Director();

private:
    Director();
    void switchScene();
    void purgeScenes();
    void setRunningScene(Scene* scene);

    RefPtr<Scene> m_runningScene;
    RefPtr<Scene> m_nextScene;
    std::unique_ptr<EventDispatcher> m_eventDispatcher;
    float m_animationInterval = 1.f / 60.f;
    bool m_displayStats = false;
    bool m_animating = true;
    bool m_ended = false;
    unsigned long m_totalFrames = 0;
};

} // namespace se
