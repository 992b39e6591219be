#pragma once

#include <string>

namespace se {

// The app's names where the engine meets the system. The app sets them once at start-up (its
// library's load, its application object's creation), before the engine uses them; until
// then the engine goes by neutral names of its own.
struct AppInfo {
    // The folder the app writes in when it sets no writable path of its own:
    // $XDG_DATA_HOME/<writableFolder>/ (or ~/.local/share/<writableFolder>/).
    std::string writableFolder = "se-app";
    // A window's title, also the name of a view made without one.
    std::string windowTitle = "se-app";
    // The host activity's class in slash form ("org/example/app/Activity"), which the app's
    // outbound JNI calls go to until a host class is set; empty: none.
    std::string hostClass;
    // The Java system property that may name another host class; empty: none is looked up.
    std::string hostClassProperty;
    // What a thread the engine attaches to the VM is called.
    std::string nativeThreadName = "se-native";
};

void setAppInfo(const AppInfo& info);
// A copy: the app may set it again (as tests do) while engine threads read it.
AppInfo getAppInfo();

} // namespace se
