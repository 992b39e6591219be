#pragma once

#include <jni.h>

#include <string>
#include <vector>

// One Java VM for the whole test binary (a process cannot make a second one), started on first
// use with the test hosts on its class path and org.sorvane.test.RecordingHost as the host.
// The native core's JNI_OnLoad work has run on it, so the five natives are registered.
JNIEnv* jvmEnv();

// Calls of the recording host's static test methods.
namespace host {
void reset();
std::vector<std::string> calls();
int count(const char* method);
void setInitAnswer(bool answer);
void setAnswers(const char* method, const std::vector<std::string>& answers);
bool lastStringArgIs(int index, const char* javaField);
// The host's calls into the native core, made through Java.
void callNative(const char* name, const char* signature, ...);
// Makes another class the host for the duration of a scope.
class UseHost {
public:
    explicit UseHost(const char* className);
    ~UseHost();
};
} // namespace host
