#include "shell/AppShell.h"

#include "base/Engine.h"
#include "base/Log.h"
#include "director/Director.h"
#include "files/FileUtils.h"
#include "net/ServerConfig.h"
#include "platform/loop/PlatformView.h"
#include "render/GLView.h"
#include "scene/Scene.h"
#include "scenes/IntroScene.h"
#include "shell/QKEnvironment.h"
#include "ui/QKImageDownload.h"

#include <memory>

namespace {

std::unique_ptr<AppShell>& appShellSlot() {
    static std::unique_ptr<AppShell> shell;
    return shell;
}

} // namespace

AppShell::AppShell() = default;

AppShell::~AppShell() = default;

void AppShell::initGLContextAttrs() {
    se::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    attrs.multisamplingCount = 0;
    se::GLView::setGLContextAttrs(attrs);
}

bool AppShell::applicationDidFinishLaunching() {
    se::Director& director = se::Director::getInstance();
    if (!director.getOpenGLView()) {
        if (se::GLView* view = se::createPlatformView("Sorvane"))
            director.setOpenGLView(view);
    }
    director.setDisplayStats(false);
    director.setAnimationInterval(0.016666668f);
    if (se::GLView* view = director.getOpenGLView())
        view->setDesignResolutionSize(kDesignResolutionSize.width, kDesignResolutionSize.height,
                                      se::ResolutionPolicy::ShowAll);
    director.runWithScene(IntroScene::createScene());
    return true;
}

void AppShell::applicationDidEnterBackground() {
    se::Director::getInstance().stopAnimation();
}

void AppShell::applicationWillEnterForeground() {
    se::Director::getInstance().startAnimation();
    QKEnvironment::getInstance()->JniOfferWallPointCheck();
    QKEnvironment::getInstance()->resendOfferCredits();
}

void appShellStartup() {
    se::logPrint(se::LogPriority::Debug, "main", "native core starting");
    // The host's config file (named by SORVANE_CONFIG) gives the server address and the
    // base64 alphabet; a bad value keeps its default.
    const ServerConfig::Status status = ServerConfig::loadFromEnvironment();
    if (!status.ok())
        se::logPrint(se::LogPriority::Warn, "main", "config: %s", status.message().c_str());
    const std::string writable = ServerConfig::stringValue("writablePath");
    if (!writable.empty())
        se::Engine::current().files().setWritablePath(writable);
    // What a kill cut short in an earlier run, before this run's downloads write anything.
    QKImageDownload::removeLeftovers();
    // The new shell exists before the old one goes, so the engine's instance stays the new one.
    appShellSlot() = std::make_unique<AppShell>();
}

AppShell* currentAppShell() {
    return appShellSlot().get();
}
