#pragma once

#include "base/RefPtr.h"
#include "base/Types.h"

#include <memory>

namespace se {

class ActionManager;
class Engine;
class GLView;
class Node;
class Scheduler;

// Input listeners registered on nodes; a node that leaves the stage or dies drops its own.
// The input layer implements it and installs itself in the scene context.
class NodeListeners {
public:
    virtual void removeEventListenersForTarget(Node* node) = 0;

protected:
    ~NodeListeners() = default;
};

// What every node of the scene graph uses: the frame's timers, the actions nodes run, the
// input listeners registered on them, and the view whose design size scenes and layers fill.
// There is one per engine (Engine::scene()), made on first use, so that a node can run actions
// and timers before anything above the scene graph exists; the director steps its services each
// frame and resets it with itself.
class SceneContext {
public:
    Scheduler& getScheduler() { return *m_scheduler; }
    ActionManager& getActionManager() { return *m_actionManager; }

    // nullptr while the engine has no event dispatcher.
    NodeListeners* getListeners() const;

    void setView(GLView* view);
    GLView* getView() const { return m_view.get(); }
    // The view's design resolution; without a view, the size set here (720 x 1280 by default).
    Size getWinSize() const;
    void setWinSizeWithoutView(const Size& size) { m_winSizeWithoutView = size; }
    // Design units to pixels of offscreen targets.
    float getContentScaleFactor() const { return m_contentScale; }
    void setContentScaleFactor(float s) { m_contentScale = s; }

    // A fresh scheduler, no view and the default sizes. The action manager is only cleared:
    // the caller drains the release pool between the steps of a teardown.
    void reset();

    ~SceneContext();

private:
    friend class Engine;
    explicit SceneContext(Engine& engine);

    Engine& m_engine;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ActionManager> m_actionManager;
    RefPtr<GLView> m_view;
    Size m_winSizeWithoutView{720, 1280};
    float m_contentScale = 1.f;
};

} // namespace se
