#pragma once

#include "se/render/GLView.h"

#include <memory>
#include <string>

namespace se {

// A desktop window with a GL ES 2 context made to GLView::getGLContextAttrs. The mouse is the
// single touch, converted to design units through the letterbox; Escape and Backspace are the
// back key, Return and Space their engine codes, other keys 1000 + the SDL scancode.
// Minimising the window sends the application to the background, restoring brings it back.
class SDLView : public GLView {
public:
    static constexpr int kScancodeKeyBase = 1000;

    // Autoreleased with its context current; nullptr (and a log line) when no window can be made.
    static SDLView* create(const std::string& title, int width, int height);
    SDLView();
    ~SDLView() override;

    bool isOpenGLReady() const override;
    void makeCurrent() override;
    void swapBuffers() override;
    // The back buffer's age as EGL tells it (EGL_EXT_buffer_age); kBufferAgeUntold without it.
    int getBufferAge() override;
    // Drains SDL's queue, dispatching touches and keys to the director's event dispatcher.
    void pollEvents() override;
    bool windowShouldClose() const override;

    // True when the swap waits for the display's refresh.
    bool hasVsync() const;
    void setTitle(const std::string& title);

private:
    bool init(const std::string& title, int width, int height);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace se
