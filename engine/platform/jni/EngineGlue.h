#pragma once

#include <jni.h>

namespace se {

// What the app's library hands to the glue from its JNI_OnLoad.
struct JniAppBinding {
    // Creates the app's Application; called on the GL thread when the engine starts.
    void (*startupHook)() = nullptr;
    // The app's native methods, registered on the host class.
    const JNINativeMethod* hostMethods = nullptr;
    int hostMethodCount = 0;
};

// The native side of org.sorvane.engine.EngineGlue (see host/README.md for the contract).
//
// onLoad keeps the VM, registers the glue's natives on EngineGlue and the app's natives on the
// host class, which is, in this order: the class given to EngineGlue.loadLibrary, the class
// named by the system property "sorvane.hostClass", or org.sorvane.app.AppActivity. The app's
// outbound calls go to that same class. Returns the JNI version, or JNI_ERR when the host
// class or its natives cannot be registered.
jint engineGlueOnLoad(JavaVM* vm, const JniAppBinding& app);

} // namespace se
