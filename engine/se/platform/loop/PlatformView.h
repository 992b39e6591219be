#pragma once

#include "se/platform/ViewOptions.h"

#include <string>

namespace se {

class GLView;

// The one place that picks a backend. Returns an autoreleased view with its GL context
// current, or nullptr when no backend could start (a failed window falls back to headless).
GLView* createPlatformView(const std::string& title, const ViewOptions& options = getDefaultViewOptions());

} // namespace se
