#include "se/platform/Application.h"

namespace se {

namespace {
Application*& applicationSlot() {
    static Application* app = nullptr;
    return app;
}
} // namespace

Application::Application() {
    applicationSlot() = this;
}

Application::~Application() {
    // A replacement is constructed before the old instance goes, so only clear our own slot.
    if (applicationSlot() == this)
        applicationSlot() = nullptr;
}

Application* Application::getInstance() {
    return applicationSlot();
}

} // namespace se
