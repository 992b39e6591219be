#include "platform/Application.h"

namespace se {

namespace {
Application*& instanceSlot() {
    static Application* app = nullptr;
    return app;
}
} // namespace

Application::Application() {
    instanceSlot() = this;
}

Application::~Application() {
    // A replacement is constructed before the old instance goes, so only clear our own slot.
    if (instanceSlot() == this)
        instanceSlot() = nullptr;
}

Application* Application::getInstance() {
    return instanceSlot();
}

} // namespace se
