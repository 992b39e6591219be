/*
 * Picks the view's backend from the options: when a window is chosen but cannot be opened, the
 * offscreen view stands in, so null means that one failed too.
 */
#include "se/platform/loop/PlatformView.h"
#include "se/base/Log.h"
#include "se/platform/egl/EGLView.h"
#include "se/platform/sdl/SDLView.h"

namespace se {

GLView* createPlatformView(const std::string& title, const ViewOptions& options) {
    if (chooseViewBackend(options) == ViewBackend::SDLWindow) {
        if (GLView* view = SDLView::create(title, options.width, options.height))
            return view;
        logPrint(LogPriority::Warn, "engine", "no window could be opened; drawing offscreen instead");
    }
    return EGLView::create(options.width, options.height, title);
}

} // namespace se
