/*
 * Launches an application, makes sure it has a view and a renderer, and then steps the director
 * through frames. start() must succeed before frames are drawn or posted work is run; until then
 * those calls return without effect. run() and runFrames() both go through drawFrame(), which
 * first adopts the director's present view. Pausing is read from the director each time, so no
 * second copy of that state is kept here.
 */
#include "platform/loop/AppLoop.h"

#include "base/AutoreleasePool.h"
#include "core/MainThreadQueue.h"
#include "director/Director.h"
#include "platform/loop/PlatformView.h"
#include "render/GLView.h"
#include "render/gl/GLRenderer.h"

#include <chrono>
#include <thread>

namespace se {

struct AppLoop::Impl {
    explicit Impl(Application& a) : app(a) {}
    Application& app;
    LoopOptions options;
    std::unique_ptr<GLRenderer> renderer;
    RefPtr<GLView> view;
    std::string screenshotPath;
    bool started = false;
};

AppLoop::AppLoop(Application& app) : m_impl(std::make_unique<Impl>(app)) {}

AppLoop::~AppLoop() {
    // The renderer goes first, with its context current. Left to the members' own destruction, the
    // view would be released before it, as it is declared later.
    if (m_impl->view)
        m_impl->view->makeCurrent();
    m_impl->renderer.reset();
}

bool AppLoop::start(const LoopOptions& options) {
    Impl& m = *m_impl;
    // A repeated start succeeds without launching the app again, and its options are ignored.
    if (m.started)
        return true;
    m.options = options;
    // Set before the launch, so that they are in place if the app makes its own view there.
    setDefaultViewOptions(options.view);
    m.app.initGLContextAttrs();
    if (!m.app.applicationDidFinishLaunching())
        return false;
    Director& director = Director::getInstance();
    if (!director.getOpenGLView()) {
        GLView* view = createPlatformView(options.title, options.view);
        if (!view)
            return false;
        director.setOpenGLView(view);
    }
    m.view = director.getOpenGLView();
    m.view->makeCurrent();
    m.renderer = std::make_unique<GLRenderer>();
    // A failed start leaves the loop unstarted; calling start() again would run the app's launch
    // again.
    if (!m.renderer->init()) {
        m.renderer.reset();
        return false;
    }
    m.started = true;
    return true;
}

bool AppLoop::isStarted() const {
    return m_impl->started;
}

void AppLoop::drawFrame(float dt) {
    Impl& m = *m_impl;
    if (!m.started)
        return;
    Director& director = Director::getInstance();
    // The app may have swapped views (a host recreating its surface).
    if (director.getOpenGLView() && director.getOpenGLView() != m.view.get())
        m.view = director.getOpenGLView();
    GLView& view = *m.view;
    view.makeCurrent();
    view.pollEvents();
    // Events are polled before this test, so a window can still be closed while the animation is
    // stopped.
    if (!director.isAnimating() || director.isEnded())
        return;
    const Size frame = view.getFrameSize();
    m.renderer->setTargetSize(static_cast<int>(frame.width), static_cast<int>(frame.height));
    m.renderer->beginFrame(Color4B{0, 0, 0, 255});
    director.stepFrame(dt, m.renderer.get());
    m.renderer->endFrame();
    // A request made while paused waits here for the next frame really drawn, and is then cleared
    // so that it yields one picture.
    if (!m.screenshotPath.empty()) {
        m.renderer->saveScreenshot(m.screenshotPath);
        m.screenshotPath.clear();
    }
    view.swapBuffers();
}

size_t AppLoop::runPostedWork() {
    Impl& m = *m_impl;
    Director& director = Director::getInstance();
    if (!m.started || !director.isAnimating() || director.isEnded())
        return 0;
    MainThreadQueue& queue = MainThreadQueue::instance();
    // With nothing queued, neither the context is switched nor the release pool drained.
    if (queue.pendingCount() == 0)
        return 0;
    if (director.getOpenGLView() && director.getOpenGLView() != m.view.get())
        m.view = director.getOpenGLView();
    m.view->makeCurrent(); // replies create textures
    const size_t ran = queue.runPending();
    AutoreleasePool::current().drain();
    return ran;
}

void AppLoop::waitForWork(std::chrono::nanoseconds timeout) {
    const Director& director = Director::getInstance();
    MainThreadQueue& queue = MainThreadQueue::instance();
    // Work posted in the background waits for the foreground, so it must not end the wait.
    if (m_impl->started && director.isAnimating() && !director.isEnded())
        queue.waitForPending(timeout);
    else
        queue.waitForWake(timeout);
}

int AppLoop::runFrames(int n) {
    int frames = 0;
    // Steps taken while the animation is stopped count too, although they draw nothing.
    for (; frames < n && m_impl->started && !shouldStop(); ++frames)
        drawFrame(Director::getInstance().getAnimationInterval());
    return frames;
}

int AppLoop::run() {
    using Clock = std::chrono::steady_clock;
    Impl& m = *m_impl;
    if (!m.started)
        return 0;
    const Clock::time_point begin = Clock::now();
    Clock::time_point last = begin;
    int frames = 0;
    bool first = true;
    while (!shouldStop()) {
        const Clock::time_point frameStart = Clock::now();
        const float interval = Director::getInstance().getAnimationInterval();
        // The first frame has no predecessor to measure from, so it steps by one interval.
        float dt = first ? interval : std::chrono::duration<float>(frameStart - last).count();
        first = false;
        last = frameStart;
        // A long stall (a debugger, a suspended laptop) must not become one huge step.
        if (dt > 0.25f)
            dt = interval;
        drawFrame(dt);
        ++frames;
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        // Tested after drawing, so even a tiny bound lets one frame through.
        if (m.options.maxSeconds > 0 && elapsed >= m.options.maxSeconds)
            break;
        // Measured from the frame's start, so drawing time is part of the interval: 5 ms of work
        // in a 20 ms interval leaves 15 ms of sleep, and a late frame doesn't sleep.
        if (!m.options.uncapped && interval > 0)
            std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<float>(interval)));
    }
    return frames;
}

bool AppLoop::shouldStop() const {
    const Impl& m = *m_impl;
    return Director::getInstance().isEnded() || (m.view && m.view->windowShouldClose());
}

void AppLoop::enterBackground() {
    m_impl->app.applicationDidEnterBackground();
}

void AppLoop::enterForeground() {
    m_impl->app.applicationWillEnterForeground();
}

void AppLoop::requestScreenshot(const std::string& path) {
    m_impl->screenshotPath = path;
}

GLView* AppLoop::getView() const {
    return m_impl->view.get();
}

GLRenderer* AppLoop::getRenderer() const {
    return m_impl->renderer.get();
}

} // namespace se
