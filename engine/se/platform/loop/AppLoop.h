#pragma once

#include "se/core/FrameVitals.h"
#include "se/platform/Application.h"
#include "se/platform/ViewOptions.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace se {

class GLRenderer;
class GLView;

struct LoopOptions {
    // Used when the app has not installed a view of its own by the end of its launch.
    ViewOptions view = getDefaultViewOptions();
    // The window's title; empty: the app's AppInfo::windowTitle.
    std::string title;
    // run() stops after this much wall-clock time; 0 means no bound.
    double maxSeconds = 0;
    // run() draws frames back to back instead of pacing them at the animation interval.
    bool uncapped = false;
    // Every frame steps the animation interval, whatever the clock says (a session's recording
    // and replay: the app's time is the same in both).
    bool steppedTime = false;
    // Every frame drawn is read back and hashed (a session's recording and replay).
    bool keepPictures = false;
};

// The picture of the last frame drawn, with keepPictures: RGBA rows bottom-up as GL reads them.
struct FramePicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint64_t hash = 0; // FNV-1a over the size and the pixels
};

// What a call of drawFrame did.
enum class FrameOutcome {
    None,      // nothing stepped: not started, in the background, or the director has ended
    Drawn,     // stepped, drawn and swapped
    Unchanged, // stepped, but it would draw what is on screen already: no GL work, no swap
};

// Drives an Application frame by frame: the desktop runs it on its own clock with run(),
// tests step it with runFrames(), and a host's GL thread calls drawFrame() itself.
// A frame that would draw the very picture of the last frame drawn (same commands, vertices,
// texture contents, size and clear colour) is stepped but not drawn: an idle screen leaves the
// GPU alone. The first frame, the first after the background, one after the view asked for a
// redraw (resized, exposed, a new view) and one with a screenshot to take are always drawn, and
// drawn whole. Any other frame is drawn only where it differs from the picture the view's
// framebuffer still holds (see FramePainter and GLView::getBufferAge); the framebuffer then holds
// the frame's whole picture.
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

    // One frame of dt seconds: input, the director's step, then drawn through the renderer and
    // swapped unless it is unchanged.
    FrameOutcome drawFrame(float dt);
    // drawFrame on the real clock: dt is the time since the last call, at most 0.25 s (a stall, a
    // debugger or a suspended laptop, is not one huge step); the first frame is one interval.
    FrameOutcome drawFrameNow();
    // Work posted to the main-thread queue since the last frame, run now (between frames, as a
    // phone's main looper does) instead of at the next frame's start; then the release pool
    // drains. Nothing while the animation is stopped or the director has ended. Returns the
    // functions run.
    size_t runPostedWork();
    // Sleeps until work is posted (while the animation runs), MainThreadQueue::wake() is called
    // or `timeout` passes. First sends the next scene's textures to GL; or, when a texture hidden
    // under a cover in the frames drawn is not in GL yet, sends that one and returns at once.
    void waitForWork(std::chrono::nanoseconds timeout);
    // Waits until the GL has finished every command so far (glFinish): for a benchmark's marks,
    // never in the app's own frames.
    void finishGL();
    // n frames of the animation interval each, without waiting; returns the frames stepped.
    int runFrames(int n);
    // Real clock until the director ends, the window closes or maxSeconds pass; returns the frames
    // stepped (drawn or unchanged). Between frames it sleeps on the main-thread queue and runs
    // posted work as it arrives; a frame more than half an interval late starts the grid anew.
    int run();
    // True once the director has ended or the window was closed.
    bool shouldStop() const;

    // Forward the host's lifecycle to the app (which stops or restarts the animation).
    void enterBackground();
    void enterForeground();

    // Writes the next frame to a PNG file (read back before the swap); that frame is drawn even
    // when unchanged, since the back buffer after a swap holds no defined picture.
    void requestScreenshot(const std::string& path);
    // Frames drawn and frames found unchanged since start (what the GPU was spared).
    unsigned long getFramesDrawn() const;
    unsigned long getFramesUnchanged() const;
    // The frames drawn only in their changed areas (counted in getFramesDrawn too).
    unsigned long getFramesDrawnInPart() const;

    // With keepPictures: what the last frame drawn showed (an unchanged frame shows it still).
    const FramePicture& getPicture() const;

    // Every frame stepped, timed on this thread: its step and drawing, its swap, and the work
    // this loop and its host ran since the frame before (the host adds its own tasks).
    FrameVitals& getVitals();

    GLView* getView() const;
    GLRenderer* getRenderer() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace se
