#pragma once

#include <optional>
#include <string>

namespace se {

enum class ViewBackend { HeadlessEGL, SDLWindow };

struct ViewOptions {
    // Offscreen even when a display exists (tests, servers, screenshots).
    bool headless = false;
    // Frame size in pixels: the window's drawable or the offscreen framebuffer.
    int width = 720, height = 1280;
    // For a benchmark's frame vitals: each frame's swap waits until the GL has finished drawing it
    // (glFinish), so that a headless frame's time holds the rasterizer's work too. Never for the
    // app's own runs.
    bool finishFrames = false;

    // SE_HEADLESS=1, SE_FRAME_SIZE=WxH and SE_FINISH_FRAMES=1 override the defaults.
    static ViewOptions fromEnvironment();
};

// "1080x1920" → {1080, 1920}; nullopt unless both numbers are positive and sane.
std::optional<ViewOptions> parseFrameSize(const std::string& text, ViewOptions base = {});

// Headless when asked, or when neither an X11 nor a Wayland display is named.
ViewBackend chooseViewBackend(const ViewOptions& options, const char* x11Display, const char* waylandDisplay);
ViewBackend chooseViewBackend(const ViewOptions& options);

// What createPlatformView (platform/loop/PlatformView.h) uses when it is not told otherwise;
// starts as fromEnvironment().
void setDefaultViewOptions(const ViewOptions& options);
ViewOptions getDefaultViewOptions();

} // namespace se
