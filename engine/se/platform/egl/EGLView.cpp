/*
 * Renders without a window: a GL ES 2 context is made current with no surface, and a framebuffer
 * object backed by renderbuffers takes the frame. Set-up goes from display to config, context and
 * framebuffer, each step needing the one before. The display is shared across the process, while
 * the context and framebuffer belong to one view. GL calls act on whichever context is current, so
 * a view's own must be current before its framebuffer is touched.
 */
#include "se/platform/egl/EGLView.h"

#include "se/base/AppInfo.h"
#include "se/base/Log.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLTextures.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace se {

namespace {
// One display for the process, initialised when the first headless view is made.
// Never terminated: that would unload the driver, and the next view would load it again.
EGLDisplay& sharedDisplay() {
    static EGLDisplay display = EGL_NO_DISPLAY;
    return display;
}

EGLDisplay acquireDisplay() {
    EGLDisplay& shared = sharedDisplay();
    if (shared != EGL_NO_DISPLAY)
        return shared;
    // Asking without a display returns the client extensions, or null where EGL does not support
    // that query.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        SE_ERROR("EGL: the surfaceless platform is not available");
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        SE_ERROR("EGL: eglGetPlatformDisplayEXT is missing");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        SE_ERROR("EGL: cannot initialise the surfaceless display (0x%x)", eglGetError());
        return EGL_NO_DISPLAY;
    }
    // Stored only once initialised, so after a failure the slot stays empty and the next view
    // tries again.
    shared = display;
    return display;
}

} // namespace

struct EGLView::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint colorBuffer = 0;
    GLuint depthStencilBuffer = 0;

    // There is no window surface to draw to, so our framebuffer is bound along with the context.
    // During init its name is still 0; allocateFramebuffer then binds the real one.
    bool makeCurrent() const {
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return true;
    }

    // Needs this view's context current. GL ignores the name 0 in deletions, so a framebuffer
    // without a depth-stencil buffer is freed the same way, and zeroing the names makes a second
    // call harmless.
    void freeFramebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        const GLuint buffers[] = {colorBuffer, depthStencilBuffer};
        glDeleteRenderbuffers(2, buffers);
        framebuffer = colorBuffer = depthStencilBuffer = 0;
    }

    // Needs the context current and any earlier framebuffer freed, because the names are
    // overwritten. On failure it frees what it made, leaving all three names 0.
    bool allocateFramebuffer(int width, int height) {
        const GLContextAttrs attrs = GLView::getGLContextAttrs();
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        auto has = [ext](const char* name) { return ext && std::strstr(ext, name); };

        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);

        // RGB565 is chosen when the requested bits fit it: 5/6/5 with no alpha does, 8/8/8/8 does
        // not. It is also the fallback when the driver lacks 8-bit renderbuffers.
        const bool lowColor =
            attrs.alphaBits == 0 && attrs.redBits <= 5 && attrs.greenBits <= 6 && attrs.blueBits <= 5;
        const GLenum colorFormat = lowColor || !has("GL_OES_rgb8_rgba8") ? GL_RGB565 : GL_RGBA8_OES;
        glGenRenderbuffers(1, &colorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, colorFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);

        if (attrs.depthBits > 0 || attrs.stencilBits > 0) {
            glGenRenderbuffers(1, &depthStencilBuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, depthStencilBuffer);
            // One packed buffer can serve both attachment points, but each is attached only if its
            // bits were requested.
            if (has("GL_OES_packed_depth_stencil")) {
                glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
                if (attrs.depthBits > 0)
                    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                              depthStencilBuffer);
                if (attrs.stencilBits > 0)
                    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                              depthStencilBuffer);
            } else {
                // Without the packed format the view gets 16-bit depth and no stencil.
                glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                          depthStencilBuffer);
            }
        }
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            SE_ERROR("EGL view: offscreen framebuffer incomplete (0x%x)", status);
            freeFramebuffer();
            return false;
        }
        // No surface gives the context a size, so the viewport is set here. New renderbuffer
        // storage has undefined contents, hence the clear to opaque black.
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return true;
    }
};

EGLView::EGLView() : m_impl(std::make_unique<Impl>()) {}

// GL clean-up needs the context current, so it comes before the context is unbound and destroyed.
// If it cannot be made current, the GL calls are skipped. A view whose init failed before the
// context existed has nothing to undo here; the shared display stays.
EGLView::~EGLView() {
    Impl& m = *m_impl;
    if (m.context != EGL_NO_CONTEXT) {
        if (m.makeCurrent()) {
            gl::contextWillBeDestroyed();
            m.freeFramebuffer();
        }
        // EGL puts off destroying a context that is still current, so it is unbound first.
        eglMakeCurrent(m.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m.display, m.context);
    }
}

EGLView* EGLView::create(int width, int height, const std::string& name) {
    EGLView* view = new EGLView();
    view->setViewName(name.empty() ? getAppInfo().windowTitle : name);
    if (!view->init(width, height)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

// Returns early on failure without undoing earlier steps; the handles stay in m_impl for the
// destructor.
bool EGLView::init(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    Impl& m = *m_impl;
    m.display = acquireDisplay();
    if (m.display == EGL_NO_DISPLAY)
        return false;
    // Selects the API that eglCreateContext makes contexts for on this thread, so it must come
    // first.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return false;

    // EGL treats the colour sizes as minimums, so the config may have more bits than requested.
    const GLContextAttrs attrs = GLView::getGLContextAttrs();
    // The frame lives in our framebuffer, so the config only has to render GL ES 2.
    const EGLint configAttribs[] = {
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE,
        attrs.redBits,       EGL_GREEN_SIZE,     attrs.greenBits,  EGL_BLUE_SIZE,   attrs.blueBits,
        EGL_ALPHA_SIZE,      attrs.alphaBits,    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed with no match, so the count is checked too.
    if (!eglChooseConfig(m.display, configAttribs, &config, 1, &count) || count < 1) {
        SE_ERROR("EGL: no GL ES 2 config (0x%x)", eglGetError());
        return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m.context = eglCreateContext(m.display, config, EGL_NO_CONTEXT, contextAttribs);
    if (m.context == EGL_NO_CONTEXT) {
        SE_ERROR("EGL: cannot create a GL ES 2 context (0x%x)", eglGetError());
        return false;
    }
    if (!m.makeCurrent()) {
        SE_ERROR("EGL: cannot make the context current (0x%x)", eglGetError());
        return false;
    }
    if (!m.allocateFramebuffer(width, height))
        return false;
    // Set only once the framebuffer exists, so the frame size never describes one that failed to
    // allocate.
    setFrameSize(static_cast<float>(width), static_cast<float>(height));
    return true;
}

// Turns false again if a resize fails after the old framebuffer has been freed.
bool EGLView::isOpenGLReady() const {
    return m_impl->framebuffer != 0;
}

void EGLView::makeCurrent() {
    m_impl->makeCurrent();
}

// Submits the queued commands without waiting for the GL to finish them.
void EGLView::swapBuffers() {
    glFlush();
}

// With no framebuffer it returns 0, the usual buffer age for undefined contents.
int EGLView::getBufferAge() {
    return m_impl->framebuffer ? 1 : 0;
}

unsigned EGLView::getFramebuffer() const {
    return m_impl->framebuffer;
}

// A bad size or a context that cannot be made current leaves the old framebuffer in place. Past
// that point the old one is gone: if allocation fails, the view has no framebuffer and the frame
// size keeps its old value.
bool EGLView::resize(int width, int height) {
    if (width <= 0 || height <= 0 || !m_impl->makeCurrent())
        return false;
    m_impl->freeFramebuffer();
    if (!m_impl->allocateFramebuffer(width, height))
        return false;
    setFrameSize(static_cast<float>(width), static_cast<float>(height));
    return true;
}

} // namespace se
