#pragma once

#include <jni.h>

#include <string>

namespace se {

// What the app's library hands to the glue from its JNI_OnLoad.
struct JniAppBinding {
    // Creates the app's Application; called on the GL thread when the engine starts.
    void (*startupHook)() = nullptr;
    // The app's native methods, registered on the host class.
    const JNINativeMethod* hostMethods = nullptr;
    int hostMethodCount = 0;
    // The app's own state as a JSON object (e.g. the current screen), for hosts that drive or
    // watch the app from outside; called on the GL thread. Null: EngineGlue.appState() is "{}".
    std::string (*appState)() = nullptr;
    // The screen on display, for the frame vitals (EngineGlue.frameVitals()); called on the GL
    // thread after every frame's step, so it must be cheap. Null: every frame counts as "app".
    std::string (*screenName)() = nullptr;
};

// The native side of org.sorvane.engine.EngineGlue (see host/README.md for the contract).
//
// onLoad keeps the VM, registers the glue's natives on EngineGlue and the app's natives on the
// host class, which is, in this order: the class given to EngineGlue.loadLibrary, the class
// named by the system property AppInfo::hostClassProperty, or AppInfo::hostClass (the app sets
// its AppInfo before it calls this). The app's
// outbound calls go to that same class. Returns the JNI version, or JNI_ERR when the host
// class or its natives cannot be registered.
jint engineGlueOnLoad(JavaVM* vm, const JniAppBinding& app);

} // namespace se
