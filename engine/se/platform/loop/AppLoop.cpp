#include "se/platform/loop/AppLoop.h"

#include "se/base/AppInfo.h"
#include "se/base/AutoreleasePool.h"
#include "se/base/Engine.h"
#include "se/core/Clock.h"
#include "se/core/MainThreadQueue.h"
#include "se/director/Director.h"
#include "se/platform/loop/PlatformView.h"
#include "se/render/FrameRecording.h"
#include "se/render/GLView.h"
#include "se/render/gl/FramePainter.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLRenderer.h"
#include "se/render/gl/GLTextures.h"
#include "se/scene/Scene.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace se {

namespace {
using LoopClock = std::chrono::steady_clock;
constexpr Color4B kFrameClear{0, 0, 0, 255};

std::int64_t nanosSince(LoopClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(LoopClock::now() - start).count();
}
} // namespace

struct AppLoop::Impl {
    explicit Impl(Application& a) : app(a) {}
    Application& app;
    LoopOptions options;
    std::unique_ptr<GLRenderer> renderer;
    RefPtr<GLView> view;
    std::string screenshotPath;
    bool started = false;
    // The last frame drawn and the one being recorded take turns.
    FrameRecording recordings[2];
    int shown = 0;
    bool redraw = true;       // the next frame is drawn whatever it shows
    bool wasAnimating = true; // false while in the background
    FramePainter painter;
    unsigned long framesDrawn = 0, framesUnchanged = 0, framesDrawnInPart = 0;
    bool clockStarted = false;
    LoopClock::time_point lastFrame;
    const Scene* uploadedAhead = nullptr; // compared only: the scene whose textures went ahead
    // Textures the last frames hid under a cover, not yet in GL; held until sent.
    std::vector<RefPtr<Texture>> hiddenToUpload;
    FramePicture picture; // with keepPictures
    FrameVitals vitals;

    void uploadNextSceneTextures();
    void keepPicture(int width, int height);
    void keepHiddenTextures(const FrameRecording& frame);
    bool uploadOneHiddenTexture();
};

// A scene that replaces the running one at the next frame sends its textures to GL while the
// loop would sleep until that frame is due, so that its first frame does not upload them.
void AppLoop::Impl::uploadNextSceneTextures() {
    const Director& director = Engine::current().director();
    Scene* next = director.getNextScene();
    if (!started || !next || next == uploadedAhead || !director.isAnimating() || director.isEnded())
        return;
    uploadedAhead = next;
    view->makeCurrent();
    FrameRecording ahead;
    const Size size = view->getFrameSize();
    ahead.begin(static_cast<int>(size.width), static_cast<int>(size.height), kFrameClear);
    next->visit(ahead, view->getDesignToFramebufferTransform(), 255);
    for (const RefPtr<Texture>& texture : ahead.getTextures())
        gl::textureNameFor(texture.get());
}

void AppLoop::Impl::keepHiddenTextures(const FrameRecording& frame) {
    // Those nothing else holds any more (their scene went) will never be drawn: they go now, not
    // when the loop next has time to spare, which a busy machine may not give it for long.
    hiddenToUpload.erase(std::remove_if(hiddenToUpload.begin(), hiddenToUpload.end(),
                                        [](const RefPtr<Texture>& t) { return t->getReferenceCount() == 1; }),
                         hiddenToUpload.end());
    for (const RefPtr<Texture>& texture : frame.getHiddenTextures()) {
        const auto same = [&](const RefPtr<Texture>& t) { return t.get() == texture.get(); };
        if (gl::isUploaded(texture.get()) || std::any_of(hiddenToUpload.begin(), hiddenToUpload.end(), same))
            continue;
        hiddenToUpload.push_back(texture);
    }
}

// What a cover hides goes to GL while the loop would sleep, one texture at a time so that posted
// work and the next frame wait for one upload at most: uncovering it then uploads nothing.
bool AppLoop::Impl::uploadOneHiddenTexture() {
    while (!hiddenToUpload.empty()) {
        RefPtr<Texture> texture = std::move(hiddenToUpload.back());
        hiddenToUpload.pop_back();
        // Held by us alone: nothing will draw it.
        if (texture->getReferenceCount() == 1 || gl::isUploaded(texture.get()))
            continue;
        view->makeCurrent();
        gl::textureNameFor(texture.get());
        return true;
    }
    return false;
}

// Read back before the swap, while the frame's picture is still in the back buffer.
void AppLoop::Impl::keepPicture(int width, int height) {
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!renderer->readPixels(0, 0, width, height, picture.rgba.data()))
        std::fill(picture.rgba.begin(), picture.rgba.end(), uint8_t{0});
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(static_cast<uint64_t>(width));
    mix(static_cast<uint64_t>(height));
    // Eight bytes a step: the same FNV-1a mixing, an eighth of the multiplications.
    const uint8_t* p = picture.rgba.data();
    const size_t n = picture.rgba.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        mix(v);
    }
    for (; i < n; ++i)
        mix(p[i]);
    picture.hash = h;
}

AppLoop::AppLoop(Application& app) : m_impl(std::make_unique<Impl>(app)) {}

AppLoop::~AppLoop() {
    if (m_impl->view)
        m_impl->view->makeCurrent();
    m_impl->recordings[0].releaseTextures();
    m_impl->recordings[1].releaseTextures();
    m_impl->hiddenToUpload.clear();
    m_impl->painter.release();
    m_impl->renderer.reset();
}

bool AppLoop::start(const LoopOptions& options) {
    Impl& m = *m_impl;
    if (m.started)
        return true;
    m.options = options;
    setDefaultViewOptions(options.view);
    m.app.initGLContextAttrs();
    if (!m.app.applicationDidFinishLaunching())
        return false;
    Director& director = Engine::current().director();
    if (!director.getOpenGLView()) {
        GLView* view = createPlatformView(options.title.empty() ? getAppInfo().windowTitle : options.title,
                                          options.view);
        if (!view)
            return false;
        director.setOpenGLView(view);
    }
    m.view = director.getOpenGLView();
    m.view->makeCurrent();
    m.renderer = std::make_unique<GLRenderer>();
    if (!m.renderer->init()) {
        m.renderer.reset();
        return false;
    }
    m.started = true;
    m.redraw = true;
    return true;
}

bool AppLoop::isStarted() const {
    return m_impl->started;
}

FrameOutcome AppLoop::drawFrame(float dt) {
    Impl& m = *m_impl;
    if (!m.started)
        return FrameOutcome::None;
    Director& director = Engine::current().director();
    // The app may have swapped views (a host recreating its surface).
    if (director.getOpenGLView() && director.getOpenGLView() != m.view.get()) {
        m.view = director.getOpenGLView();
        m.redraw = true;
        m.painter.abandon();
    }
    const LoopClock::time_point frameStart = LoopClock::now();
    GLView& view = *m.view;
    view.makeCurrent();
    view.pollEvents();
    if (!director.isAnimating() || director.isEnded()) {
        m.wasAnimating = false;
        return FrameOutcome::None;
    }
    if (!m.wasAnimating) {
        m.wasAnimating = true;
        m.redraw = true; // back from the background: the surface may hold anything
    }
    const Size size = view.getFrameSize();
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    FrameRecording& frame = m.recordings[1 - m.shown];
    frame.begin(width, height, kFrameClear);
    // Stepped time moves only with the frames stepped: a paused app's clock stands still, in a
    // recording as in its replay.
    if (m.options.steppedTime)
        advanceClock(dt);
    director.stepFrame(dt, &frame);
    if (view.takeRedrawRequest())
        m.redraw = true;
    // A screenshot is of a frame drawn whole, as any full redraw would draw it.
    const bool whole = m.redraw || !m.screenshotPath.empty();
    if (m.redraw)
        m.painter.forget();
    if ((!whole && frame.sameAs(m.recordings[m.shown])) ||
        m.painter.plan(frame, view.getBufferAge(), whole).empty()) {
        frame.releaseTextures();
        ++m.framesUnchanged;
        m.vitals.addFrame(nanosSince(frameStart), 0, false);
        return FrameOutcome::Unchanged;
    }
    m.painter.paint(*m.renderer, frame, kFrameClear);
    if (!m.painter.wasWhole())
        ++m.framesDrawnInPart;
    if (m.options.keepPictures)
        m.keepPicture(width, height);
    m.keepHiddenTextures(frame);
    frame.releaseTextures();
    m.shown = 1 - m.shown;
    m.redraw = false;
    ++m.framesDrawn;
    // A screenshot (read back, PNG written) is the host's, not the frame's: its time is left out.
    std::int64_t screenshotNs = 0;
    if (!m.screenshotPath.empty()) {
        const LoopClock::time_point shotStart = LoopClock::now();
        m.renderer->saveScreenshot(m.screenshotPath);
        m.screenshotPath.clear();
        screenshotNs = nanosSince(shotStart);
    }
    const LoopClock::time_point swapStart = LoopClock::now();
    view.swapBuffers();
    if (m.options.view.finishFrames)
        glFinish();
    m.vitals.addFrame(std::chrono::duration_cast<std::chrono::nanoseconds>(swapStart - frameStart).count() -
                          screenshotNs,
                      nanosSince(swapStart), true);
    return FrameOutcome::Drawn;
}

FrameOutcome AppLoop::drawFrameNow() {
    Impl& m = *m_impl;
    const LoopClock::time_point now = LoopClock::now();
    const float dt = m.clockStarted && !m.options.steppedTime
                         ? std::clamp(std::chrono::duration<float>(now - m.lastFrame).count(), 0.0f, 0.25f)
                         : Engine::current().director().getAnimationInterval();
    m.clockStarted = true;
    m.lastFrame = now; // also in the background: no catch-up step after it
    return drawFrame(dt);
}

size_t AppLoop::runPostedWork() {
    Impl& m = *m_impl;
    Director& director = Engine::current().director();
    if (!m.started || !director.isAnimating() || director.isEnded())
        return 0;
    MainThreadQueue& queue = Engine::current().mainQueue();
    if (queue.pendingCount() == 0)
        return 0;
    if (director.getOpenGLView() && director.getOpenGLView() != m.view.get())
        m.view = director.getOpenGLView();
    const LoopClock::time_point start = LoopClock::now();
    m.view->makeCurrent(); // replies create textures
    const size_t ran = queue.runPending();
    AutoreleasePool::current().drain();
    m.vitals.addBetweenFrames(nanosSince(start));
    return ran;
}

void AppLoop::waitForWork(std::chrono::nanoseconds timeout) {
    const LoopClock::time_point start = LoopClock::now();
    m_impl->uploadNextSceneTextures();
    const Director& director = Engine::current().director();
    const bool uploaded =
        m_impl->started && director.isAnimating() && !director.isEnded() && m_impl->uploadOneHiddenTexture();
    m_impl->vitals.addBetweenFrames(nanosSince(start)); // the uploads; the sleep below is not work
    if (uploaded)
        return; // the caller looks at the clock and the queue again before it waits
    MainThreadQueue& queue = Engine::current().mainQueue();
    // Work posted in the background waits for the foreground, so it must not end the wait.
    if (m_impl->started && director.isAnimating() && !director.isEnded())
        queue.waitForPending(timeout);
    else
        queue.waitForWake(timeout);
}

void AppLoop::finishGL() {
    if (!m_impl->started)
        return;
    m_impl->view->makeCurrent();
    glFinish();
}

int AppLoop::runFrames(int n) {
    int frames = 0;
    for (; frames < n && m_impl->started && !shouldStop(); ++frames)
        drawFrame(Engine::current().director().getAnimationInterval());
    return frames;
}

int AppLoop::run() {
    Impl& m = *m_impl;
    if (!m.started)
        return 0;
    const LoopClock::time_point begin = LoopClock::now();
    const LoopClock::time_point deadline =
        m.options.maxSeconds > 0 ? begin + std::chrono::duration_cast<LoopClock::duration>(
                                               std::chrono::duration<double>(m.options.maxSeconds))
                                 : LoopClock::time_point::max();
    LoopClock::time_point due = begin;
    int frames = 0;
    while (!shouldStop()) {
        const LoopClock::time_point now = LoopClock::now();
        if (now >= deadline)
            break;
        if (!m.options.uncapped && now < due) {
            // Between frames, as a phone's main looper: posted work (replies) runs as it arrives,
            // asleep otherwise.
            if (runPostedWork() == 0)
                waitForWork(std::min(due, deadline) - now);
            continue;
        }
        const FrameOutcome outcome = drawFrameNow();
        if (outcome != FrameOutcome::None)
            ++frames;
        const auto interval = std::chrono::duration_cast<LoopClock::duration>(std::chrono::duration<float>(
            std::max(0.001f, Engine::current().director().getAnimationInterval())));
        // A frame that began more than half an interval late (after a slow one) starts the grid
        // anew, so the next keeps a whole interval instead of catching up. In the background the
        // loop still looks at the window once an interval (to see it restored).
        due = (outcome == FrameOutcome::None || now - due > interval / 2 ? now : due) + interval;
    }
    return frames;
}

bool AppLoop::shouldStop() const {
    const Impl& m = *m_impl;
    return Engine::current().director().isEnded() || (m.view && m.view->windowShouldClose());
}

void AppLoop::enterBackground() {
    m_impl->app.applicationDidEnterBackground();
}

void AppLoop::enterForeground() {
    m_impl->app.applicationWillEnterForeground();
    m_impl->redraw = true;
}

void AppLoop::requestScreenshot(const std::string& path) {
    m_impl->screenshotPath = path;
}

unsigned long AppLoop::getFramesDrawn() const {
    return m_impl->framesDrawn;
}

unsigned long AppLoop::getFramesDrawnInPart() const {
    return m_impl->framesDrawnInPart;
}

unsigned long AppLoop::getFramesUnchanged() const {
    return m_impl->framesUnchanged;
}

const FramePicture& AppLoop::getPicture() const {
    return m_impl->picture;
}

FrameVitals& AppLoop::getVitals() {
    return m_impl->vitals;
}

GLView* AppLoop::getView() const {
    return m_impl->view.get();
}

GLRenderer* AppLoop::getRenderer() const {
    return m_impl->renderer.get();
}

} // namespace se
