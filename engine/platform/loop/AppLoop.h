#pragma once

#include "platform/Application.h"
#include "platform/ViewOptions.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace se {

class GLRenderer;
class GLView;

struct LoopOptions {
    // Used when the app has not installed a view of its own by the end of its launch.
    ViewOptions view = getDefaultViewOptions();
    std::string title = "Sorvane";
    // run() stops after this much wall-clock time; 0 means no bound.
    double maxSeconds = 0;
    // run() draws frames back to back instead of pacing them at the animation interval.
    bool uncapped = false;
};

// Drives an Application frame by frame: the desktop runs it on its own clock with run(),
// tests step it with runFrames(), and a host's GL thread calls drawFrame() itself.
class AppLoop {
public:
    explicit AppLoop(Application& app);
    AppLoop(const AppLoop&) = delete;
    AppLoop& operator=(const AppLoop&) = delete;
    ~AppLoop();

    // Context attributes, the app's launch, a view if the app made none, then the renderer.
    // False when the launch fails or no GL view can be had.
    bool start(const LoopOptions& options = {});
    bool isStarted() const;

    // One frame of dt seconds: input, the director's step drawn through the renderer, swap.
    void drawFrame(float dt);
    // Work posted to the main-thread queue since the last frame, run now (between frames, as a
    // phone's main looper does) instead of at the next frame's start; then the release pool
    // drains. Nothing while the animation is stopped or the director has ended. Returns the
    // functions run.
    size_t runPostedWork();
    // Sleeps until work is posted (while the animation runs), MainThreadQueue::wake() is called
    // or `timeout` passes.
    void waitForWork(std::chrono::nanoseconds timeout);
    // n frames of the animation interval each, without waiting; returns the frames stepped.
    int runFrames(int n);
    // Real clock until the director ends, the window closes or maxSeconds pass; returns frames drawn.
    int run();
    // True once the director has ended or the window was closed.
    bool shouldStop() const;

    // Forward the host's lifecycle to the app (which stops or restarts the animation).
    void enterBackground();
    void enterForeground();

    // Writes the next frame drawn to a PNG file (read back before the swap).
    void requestScreenshot(const std::string& path);

    GLView* getView() const;
    GLRenderer* getRenderer() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace se
