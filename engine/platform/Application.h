#pragma once

namespace se {

// The engine's application object. The app derives from it; the last one constructed is
// its engine's (the engine current at its construction). Lifecycle calls arrive on the main
// (GL) thread.
class Application {
public:
    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    // Sets up the view and runs the first scene; false aborts the start.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    // Asked before any GL context exists: the place for GLView::setGLContextAttrs.
    virtual void initGLContextAttrs() {}

    // The current engine's application, nullptr when it has none.
    static Application* getInstance();
};

} // namespace se
