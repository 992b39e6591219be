#pragma once

#include "se/render/GLView.h"

#include <memory>

namespace se {

// Headless view: a GL ES 2 context on Mesa's surfaceless EGL platform (no display needed)
// drawing into an offscreen framebuffer of the frame size, made to GLView::getGLContextAttrs.
class EGLView : public GLView {
public:
    // Autoreleased, with its context current; nullptr (and a log line) when EGL cannot start.
    // name: the view's name (empty: the app's AppInfo::windowTitle).
    static EGLView* create(int width, int height, const std::string& name = "");
    EGLView();
    ~EGLView() override;

    bool isOpenGLReady() const override;
    void makeCurrent() override;
    // Offscreen frames are finished, not shown.
    void swapBuffers() override;
    // 1: the offscreen framebuffer keeps its picture from frame to frame.
    int getBufferAge() override;

    // The offscreen framebuffer that stands in for the window.
    unsigned getFramebuffer() const;
    // New frame size: reallocates the framebuffer (its contents are lost) and rescales.
    bool resize(int width, int height);

protected:
    bool init(int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace se
