/*
 * Opens a desktop window through SDL functions loaded at run time, gives it a GL ES 2 context and
 * turns its events into touches, keys and lifecycle calls for the engine. create() makes the view
 * and init() prepares the library, the attributes, the window and the context in that order; when
 * a step fails, the destructor clears up whatever exists by then. After that pollEvents() drains
 * the queue and keeps the flags in Impl, which windowShouldClose() and later events read. Window
 * points, drawable pixels and design units are separate scales, and mouse positions pass through
 * all three.
 */
#include "se/platform/sdl/SDLView.h"

#include "se/base/Engine.h"
#include "se/base/Log.h"
#include "se/director/Director.h"
#include "se/input/EventDispatcher.h"
#include "se/platform/Application.h"
#include "se/platform/sdl/SdlLibrary.h"
#include "se/platform/sdl/WindowFit.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLTextures.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>

namespace se {

namespace {
// Only reached once init() has found the library.
const SdlVideoLibrary& sdl() {
    return *sdlVideoLibrary();
}

KeyCode keyCodeFor(const SDL_Keysym& key) {
    switch (key.sym) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
        return KeyCode::Back;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyCode::Enter;
    case SDLK_SPACE:
        return KeyCode::Space;
    default:
        // The scancode stands for the key's physical place, so the code does not change with the
        // keyboard layout: scancode 4 gives 1004.
        return static_cast<KeyCode>(SDLView::kScancodeKeyBase + static_cast<int>(key.scancode));
    }
}

// Until the window system has decorated the window its borders are unknown: room for a title bar.
constexpr WindowBorders kAssumedBorders{0, 40, 0, 0};

// Prefers the area that panels and docks leave free, then the whole display; the box is empty when
// SDL can tell neither.
WindowBox usableArea(int display) {
    SDL_Rect area{};
    if (sdl().GetDisplayUsableBounds(display, &area) != 0 && sdl().GetDisplayBounds(display, &area) != 0)
        return {};
    return {area.x, area.y, area.w, area.h};
}

// Fits the window to the display it opened on, with its real borders once the window system tells
// them (their first guess may be off).
void placeOnDisplay(SDL_Window* window, int width, int height) {
    WindowBorders borders;
    // SDL hands the borders back as top, left, bottom, right. A successful call with a top of 0
    // still counts as unknown.
    if (sdl().GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom, &borders.right) !=
            0 ||
        borders.top <= 0)
        borders = kAssumedBorders; // not decorated yet, or no window manager
    // SDL answers with a negative index on failure, which becomes display 0.
    const int display = std::max(0, sdl().GetWindowDisplayIndex(window));
    const WindowBox box = fitWindowToDisplay(width, height, usableArea(display), borders);
    if (box.width <= 0 || box.height <= 0)
        return;
    int w = 0, h = 0;
    sdl().GetWindowSize(window, &w, &h);
    if (w != box.width || h != box.height)
        sdl().SetWindowSize(window, box.width, box.height);
    // A box at 0, 0 leaves the window where the window system put it.
    if (box.x != 0 || box.y != 0)
        sdl().SetWindowPosition(window, box.x, box.y);
}
} // namespace

struct SDLView::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Set by a close or quit event and not cleared again, so the request outlasts the poll that
    // saw it.
    bool closeRequested = false;
    // True from a left press to its release or cancellation; it keeps Began paired with one Ended
    // or Cancelled.
    bool touching = false;
    bool vsync = false;
    bool minimised = false;
    // In design units. A cancellation carries no position of its own, so it reports this one.
    Vec2 lastTouch;
    // Whether the display has EGL_EXT_buffer_age, looked up once per display.
    EGLDisplay ageDisplay = EGL_NO_DISPLAY;
    bool displayTellsAge = false;
};

SDLView::SDLView() : m_impl(std::make_unique<Impl>()) {}

// The order matters: the context is current while gl::contextWillBeDestroyed() runs, is then
// detached and deleted, and its window goes last. After an early failure in init() both pointers
// are null and sdl() is not called, so this also works when the library could not be loaded.
SDLView::~SDLView() {
    Impl& m = *m_impl;
    if (m.context) {
        sdl().GL_MakeCurrent(m.window, m.context);
        gl::contextWillBeDestroyed();
        sdl().GL_MakeCurrent(m.window, nullptr);
        sdl().GL_DeleteContext(m.context);
    }
    if (m.window)
        sdl().DestroyWindow(m.window);
}

SDLView* SDLView::create(const std::string& title, int width, int height) {
    SDLView* view = new SDLView();
    view->setViewName(title);
    if (!view->init(title, width, height)) {
        // Drops the only reference, so the destructor frees what init() had already made.
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool SDLView::init(const std::string& title, int width, int height) {
    Impl& m = *m_impl;
    if (width <= 0 || height <= 0)
        return false;
    std::string missing;
    if (!sdlVideoLibrary(&missing)) {
        SE_ERROR("SDL: no window without the library (%s)", missing.c_str());
        return false;
    }
    // Our GL calls go straight to libGLESv2, so the context must come from EGL, not GLX.
    sdl().SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // pollEvents() reads the mouse itself, so SDL need not add touch events made from it.
    sdl().SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Video and the GL library stay loaded for the rest of the process, as the headless display
    // does: unloading them would unload the driver, and the next window would load it again.
    static const bool videoReady =
        sdl().InitSubSystem(SDL_INIT_VIDEO) == 0 && sdl().GL_LoadLibrary(nullptr) == 0;
    // The static keeps the first result for the whole process: after a failure, later calls end
    // here without another try.
    if (!videoReady) {
        SE_ERROR("SDL: cannot start video with GL: %s", sdl().GetError());
        return false;
    }

    // SDL chooses the window's pixel format from these attributes, so they must be set before
    // CreateWindow().
    const GLContextAttrs attrs = GLView::getGLContextAttrs();
    sdl().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    sdl().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    sdl().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    sdl().GL_SetAttribute(SDL_GL_RED_SIZE, attrs.redBits);
    sdl().GL_SetAttribute(SDL_GL_GREEN_SIZE, attrs.greenBits);
    sdl().GL_SetAttribute(SDL_GL_BLUE_SIZE, attrs.blueBits);
    sdl().GL_SetAttribute(SDL_GL_ALPHA_SIZE, attrs.alphaBits);
    sdl().GL_SetAttribute(SDL_GL_DEPTH_SIZE, attrs.depthBits);
    sdl().GL_SetAttribute(SDL_GL_STENCIL_SIZE, attrs.stencilBits);
    // Multisampling takes two values: a count of 4 sets 1 buffer and 4 samples, a count of 0 sets
    // both to 0.
    sdl().GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, attrs.multisamplingCount > 0 ? 1 : 0);
    sdl().GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, attrs.multisamplingCount);
    sdl().GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // A phone-shaped window is often taller than the display: it opens scaled down to fit, and the
    // view's letterbox keeps the app's coordinates as they are.
    const WindowBox first = fitWindowToDisplay(width, height, usableArea(0), kAssumedBorders);
    m.window = sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(0), first.width, first.height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m.window) {
        SE_ERROR("SDL: cannot open a window: %s", sdl().GetError());
        return false;
    }
    // Passes the requested size, not the fitted one, so the second fit starts afresh instead of
    // shrinking a size already reduced.
    placeOnDisplay(m.window, width, height);
    m.context = sdl().GL_CreateContext(m.window);
    if (!m.context) {
        SE_ERROR("SDL: cannot create a GL ES 2 context: %s", sdl().GetError());
        return false;
    }
    sdl().GL_MakeCurrent(m.window, m.context);
    // A refused swap interval is no failure: the view works on and hasVsync() returns false.
    m.vsync = sdl().GL_SetSwapInterval(1) == 0;
    int fbWidth = 0, fbHeight = 0;
    // The frame is measured in pixels, not window points: 400 by 600 points at a scale of 2 give a
    // frame of 800 by 1200.
    sdl().GL_GetDrawableSize(m.window, &fbWidth, &fbHeight);
    setFrameSize(static_cast<float>(fbWidth), static_cast<float>(fbHeight));
    return true;
}

bool SDLView::isOpenGLReady() const {
    return m_impl->context != nullptr;
}

void SDLView::makeCurrent() {
    if (m_impl->context)
        sdl().GL_MakeCurrent(m_impl->window, m_impl->context);
}

void SDLView::swapBuffers() {
    if (m_impl->window)
        sdl().GL_SwapWindow(m_impl->window);
}

int SDLView::getBufferAge() {
    // The context comes from EGL (see init), so the window's surface is EGL's current draw surface.
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (!m_impl->context || display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE)
        return kBufferAgeUntold;
    if (display != m_impl->ageDisplay) {
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        m_impl->ageDisplay = display;
        m_impl->displayTellsAge = extensions && std::strstr(extensions, "EGL_EXT_buffer_age");
    }
    if (!m_impl->displayTellsAge)
        return kBufferAgeUntold;
    EGLint age = 0;
    // An age of 0 means the buffer's contents are undefined, so after a failed query nobody builds
    // on an old picture. An age of 1 is the frame swapped last.
    if (!eglQuerySurface(display, surface, EGL_BUFFER_AGE_EXT, &age))
        return 0;
    return age;
}

bool SDLView::windowShouldClose() const {
    return m_impl->closeRequested;
}

bool SDLView::hasVsync() const {
    return m_impl->vsync;
}

void SDLView::setTitle(const std::string& title) {
    setViewName(title);
    if (m_impl->window)
        sdl().SetWindowTitle(m_impl->window, title.c_str());
}

void SDLView::pollEvents() {
    Impl& m = *m_impl;
    EventDispatcher& dispatcher = Engine::current().events();
    // Mouse positions come in window points; the frame may have more pixels (high-DPI).
    auto toDesign = [&](int x, int y) {
        // Read for each event, since a resize handled earlier in the same drain changes the scale.
        // With 400 points across and a frame of 800 pixels, sx is 2 and x = 100 becomes 200 before
        // the letterbox conversion. The lower bound of 1 avoids a division by zero.
        int windowWidth = 1, windowHeight = 1;
        sdl().GetWindowSize(m.window, &windowWidth, &windowHeight);
        const float sx = getFrameSize().width / static_cast<float>(std::max(1, windowWidth));
        const float sy = getFrameSize().height / static_cast<float>(std::max(1, windowHeight));
        return convertWindowToDesign({static_cast<float>(x) * sx, static_cast<float>(y) * sy});
    };
    SDL_Event e;
    while (sdl().PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            m.closeRequested = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != sdl().GetWindowID(m.window))
                break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                // Only notes the wish; the window stays open until the view is destroyed.
                m.closeRequested = true;
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                requestRedraw(); // the window system lost (part of) the picture
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // This event follows both the user's resizing and our own SetWindowSize(). It
                // carries the size in points, so the pixel size is asked for.
                int w = 0, h = 0;
                sdl().GL_GetDrawableSize(m.window, &w, &h);
                setFrameSize(static_cast<float>(w), static_cast<float>(h));
            } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !m.minimised) {
                m.minimised = true;
                // reportBackground() is called even when there is no application; the application
                // is told directly only when that call returns false.
                if (Application* app = Engine::current().application(); !reportBackground(true) && app)
                    app->applicationDidEnterBackground();
            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED && m.minimised) {
                // SDL also sends RESTORED when a maximised window returns to its normal size; the
                // flag keeps that from counting as a return to the foreground.
                m.minimised = false;
                if (Application* app = Engine::current().application(); !reportBackground(false) && app)
                    app->applicationWillEnterForeground();
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && m.touching) {
                // The release may go to another window, so the touch ends here. With the flag
                // cleared, a release that still arrives is ignored.
                m.touching = false;
                dispatcher.dispatchTouch(TouchPhase::Cancelled, m.lastTouch);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // There is one touch at a time, so other buttons and a second press during a touch are
            // ignored.
            if (e.button.button == SDL_BUTTON_LEFT && !m.touching) {
                m.touching = true;
                m.lastTouch = toDesign(e.button.x, e.button.y);
                dispatcher.dispatchTouch(TouchPhase::Began, m.lastTouch);
            }
            break;
        case SDL_MOUSEMOTION:
            // Movement with no button held is hovering, which a touch screen does not have.
            if (m.touching) {
                m.lastTouch = toDesign(e.motion.x, e.motion.y);
                dispatcher.dispatchTouch(TouchPhase::Moved, m.lastTouch);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && m.touching) {
                m.touching = false;
                m.lastTouch = toDesign(e.button.x, e.button.y);
                dispatcher.dispatchTouch(TouchPhase::Ended, m.lastTouch);
            }
            break;
        case SDL_KEYDOWN:
            // A held key makes SDL repeat the event; the dispatcher gets one press and, later, one
            // release.
            if (!e.key.repeat)
                dispatcher.dispatchKey(keyCodeFor(e.key.keysym), true);
            break;
        case SDL_KEYUP:
            dispatcher.dispatchKey(keyCodeFor(e.key.keysym), false);
            break;
        default:
            break;
        }
    }
}

} // namespace se
