#pragma once

#include "se/base/Ref.h"
#include "se/base/Types.h"

#include <functional>
#include <string>

namespace se {

// How the design area maps onto the frame: stretched to fill it, scaled to cover it (cropping),
// or scaled to fit inside it (letterboxed).
enum class ResolutionPolicy { ExactFit = 0, NoBorder = 1, ShowAll = 2 };

// Surface format that the app asks of every GL context the platform creates.
struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24, stencilBits = 8;
    int multisamplingCount = 0;
};

// A window or offscreen surface with its frame size in pixels, and the mapping between
// design units and pixels for the chosen resolution policy. Platform backends (EGL headless,
// SDL2 window, a phone's GL view) derive from it; the rest of the engine sees only this.
class GLView : public Ref {
public:
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    virtual bool isOpenGLReady() const { return false; }
    virtual void swapBuffers() {}
    virtual void pollEvents() {}
    virtual bool windowShouldClose() const { return false; }
    virtual void makeCurrent() {}
    // How many frames ago the picture now in the framebuffer the next frame draws into was drawn:
    // 1 when it keeps the last frame (an offscreen framebuffer), n for the back buffer of a chain
    // of n, 0 when it holds no known picture this time (the frame is drawn whole), and
    // kBufferAgeUntold when the surface can never tell: the frame loop then keeps the picture in a
    // framebuffer of its own and copies it over. Asked after makeCurrent, before drawing.
    static constexpr int kBufferAgeUntold = -1;
    virtual int getBufferAge() { return 0; }

    // Also asks for a redraw: a new size leaves nothing of the old picture to keep.
    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return m_frameSize; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return m_designSize; }
    ResolutionPolicy getResolutionPolicy() const { return m_policy; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    // The design area's rectangle on the frame, in pixels from the bottom-left corner.
    const Rect& getViewportRect() const { return m_viewport; }

    // Window pixels (origin top-left, y down) to design units (origin bottom-left, y up).
    Vec2 convertWindowToDesign(const Vec2& windowPixels) const;
    // Design units to framebuffer pixels (origin bottom-left), as the renderer draws.
    AffineTransform getDesignToFramebufferTransform() const;

    // The picture on screen was lost or damaged (exposed, resized, a new surface): the next frame
    // is drawn even when it shows what the last one did.
    void requestRedraw() { m_redrawRequested = true; }
    bool takeRedrawRequest() {
        const bool requested = m_redrawRequested;
        m_redrawRequested = false;
        return requested;
    }

    // Where a window's own minimise and restore go (true: to the background), so that whoever
    // drives the app sees them as it sees the host's pause and resume; without one the view tells
    // the application itself.
    void setBackgroundListener(std::function<void(bool toBackground)> listener) {
        m_backgroundListener = std::move(listener);
    }

    void setViewName(const std::string& name) { m_viewName = name; }
    const std::string& getViewName() const { return m_viewName; }

protected:
    void updateScale();
    // The listener's answer to a move to or from the background; false when there is none.
    bool reportBackground(bool toBackground) {
        if (!m_backgroundListener)
            return false;
        m_backgroundListener(toBackground);
        return true;
    }

    Size m_frameSize;
    Size m_designSize;
    ResolutionPolicy m_policy = ResolutionPolicy::ShowAll;
    float m_scaleX = 1, m_scaleY = 1;
    Rect m_viewport;
    std::string m_viewName;
    bool m_redrawRequested = true;
    std::function<void(bool)> m_backgroundListener;
};

} // namespace se
