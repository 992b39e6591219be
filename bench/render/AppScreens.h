#pragma once

#include <functional>
#include <string>

namespace se {
class GLView;
}

namespace se::bench {

// The app's own screens in this process, as a new member sees them on a first run: the
// reference content server on loopback with its seed catalogue widened to `apps` apps (each
// with an icon of its own, copied from the seed's pictures), the app's boot chain filling its
// data stores from it, a recording host in place of the host activity, and every downloaded
// picture arrived before a screen is handed over.
struct AppScreenRun {
    int apps = 20;
    // Called with each screen running and settled; time stands still while it draws.
    std::function<void(const std::string& name)> atScreen;
};

// Runs through the loading screen, the image notice and the cross-promotion popup over the
// first main menu, the main menu itself, category 2's list with its locked items, and the
// offer layer over it. `view` is the director's view for the whole run. False with `error`
// set when the server, a request or a picture failed, or a screen is not what it should be.
bool runAppScreens(GLView* view, const AppScreenRun& run, std::string& error);

} // namespace se::bench
