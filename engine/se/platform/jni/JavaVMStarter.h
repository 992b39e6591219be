#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace se {

// Starts a Java VM inside this process from Debian's OpenJDK 17 (libjvm.so is opened at run
// time, from $JAVA_HOME or the default install). Used by the desktop launcher and by tests
// that embed a VM. A process can hold only one VM, and it cannot be re-created once destroyed.
struct JavaVMStart {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr; // of the calling thread
    std::string error;     // set when vm is null
};

// The libjvm.so that startJavaVM opens.
std::string findLibJvm();

// options: "-Djava.class.path=...", "-Xss...", ... Needs nothing else of the engine, so that a
// launcher can start a VM before any native library is loaded.
JavaVMStart startJavaVM(const std::vector<std::string>& options);

} // namespace se
