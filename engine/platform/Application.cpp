#include "platform/Application.h"

#include "base/Engine.h"

namespace se {

Application::Application() {
    Engine::current().setApplication(this);
}

Application::~Application() {
    // A replacement is constructed before the old instance goes, so only clear our own slot;
    // an application may outlive the engine it was made in (a static one, at exit).
    Engine* engine = Engine::currentIfAny();
    if (engine && engine->application() == this)
        engine->setApplication(nullptr);
}

Application* Application::getInstance() {
    return Engine::current().application();
}

} // namespace se
