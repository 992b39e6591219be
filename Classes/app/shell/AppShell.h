#pragma once

#include "se/base/AppInfo.h"
#include "se/base/Types.h"
#include "se/platform/Application.h"

// The design area every screen lays itself out in.
inline constexpr se::Size kDesignResolutionSize{720, 1280};

// The application object: picks the surface format, sets up the view, runs the loading scene
// and follows the app between background and foreground.
class AppShell : public se::Application {
public:
    AppShell();
    ~AppShell() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initGLContextAttrs() override;
};

// The app's names for the engine: the writable folder, the window title, the host class and the
// property that may name another one, the name of threads attached to the VM.
se::AppInfo sorvaneAppInfo();
// Hands them to the engine; the library's load, the start-up hook and every AppShell do it first.
void setSorvaneAppInfo();

// The native start-up hook: writes the start-up log line and makes a new AppShell, which
// replaces (and destroys) any earlier one.
void appShellStartup();
// The AppShell the hook made last, or null.
AppShell* currentAppShell();
