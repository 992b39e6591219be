/*
 * Runs a Java VM inside the test process and drives a Java host class through JNI. jvmEnv()
 * creates the VM on its first call and runs sorvaneOnLoad on it; the functions in host fetch the
 * environment there, look up the class and call its static methods. A Java exception thrown by
 * such a call becomes a test failure, while a VM that does not start or a missing class or method
 * aborts the process. Local references are deleted by hand, because native code that was not
 * called from Java has no returning Java frame to free them.
 */
#include "EmbeddedJvm.h"

#include "app/shell/JniNatives.h"
#include "se/platform/jni/JavaVMStarter.h"
#include "se/platform/jni/JniHelper.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kRecordingHost = "org/sorvane/test/RecordingHost";

JNIEnv* startOnce() {
    const std::string classPath = std::string("-Djava.class.path=") + SHELL_TEST_CLASSPATH;
    se::JavaVMStart started = se::startJavaVM({classPath, "-Xss2m", "-Djava.awt.headless=true",
                                               std::string("-Dsorvane.hostClass=") + kRecordingHost});
    if (!started.vm) {
        std::fprintf(stderr, "cannot start the test VM: %s\n", started.error.c_str());
        std::abort();
    }
    // Follows the JNI_OnLoad convention, where JNI_ERR reports failure.
    if (sorvaneOnLoad(started.vm) == JNI_ERR) {
        std::fprintf(stderr, "the native core could not register on the recording host\n");
        std::abort();
    }
    return started.env;
}

jclass recordingHost(JNIEnv* env) {
    jclass cls = se::JniHelper::findClass(env, kRecordingHost);
    if (!cls)
        std::abort();
    return cls;
}

// Fails the test on a Java exception, and clears it so the next call starts clean.
void checkJava(JNIEnv* env, const char* what) {
    if (env->ExceptionCheck()) {
        // ExceptionDescribe prints the stack trace and also clears the pending exception, so no
        // ExceptionClear follows.
        env->ExceptionDescribe();
        ADD_FAILURE() << "Java exception in " << what;
    }
}

// The signature is a JNI descriptor: "(ILjava/lang/String;)Z" takes an int and a String and
// returns a boolean. A mismatch gives a null id with an exception pending, which is printed before
// the abort.
jmethodID method(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jmethodID id = env->GetStaticMethodID(cls, name, signature);
    if (!id) {
        env->ExceptionDescribe();
        std::abort();
    }
    return id;
}

} // namespace

JNIEnv* jvmEnv() {
    static JNIEnv* env = startOnce();
    // A JNIEnv is valid only on its own thread, so the helper's answer is preferred to the stored
    // pointer, which belongs to the thread that made the first call.
    return se::JniHelper::getEnv() ? se::JniHelper::getEnv() : env;
}

namespace host {

void reset() {
    JNIEnv* env = jvmEnv();
    jclass cls = recordingHost(env);
    env->CallStaticVoidMethod(cls, method(env, cls, "reset", "()V"));
    checkJava(env, "reset");
    env->DeleteLocalRef(cls);
}

std::vector<std::string> calls() {
    JNIEnv* env = jvmEnv();
    jclass cls = recordingHost(env);
    auto array = static_cast<jobjectArray>(
        env->CallStaticObjectMethod(cls, method(env, cls, "calls", "()[Ljava/lang/String;")));
    checkJava(env, "calls");
    std::vector<std::string> out;
    // A null array counts as length zero and gives an empty list.
    const jsize n = array ? env->GetArrayLength(array) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        out.push_back(se::JniHelper::jstringToUTF8(env, s));
        env->DeleteLocalRef(s);
    }
    if (array)
        env->DeleteLocalRef(array);
    env->DeleteLocalRef(cls);
    return out;
}

int count(const char* name) {
    JNIEnv* env = jvmEnv();
    jclass cls = recordingHost(env);
    // NewStringUTF reads modified UTF-8, which equals ordinary UTF-8 for ASCII method names.
    jstring jname = env->NewStringUTF(name);
    const jint n = env->CallStaticIntMethod(cls, method(env, cls, "count", "(Ljava/lang/String;)I"), jname);
    checkJava(env, "count");
    env->DeleteLocalRef(jname);
    env->DeleteLocalRef(cls);
    return n;
}

void setInitAnswer(bool answer) {
    JNIEnv* env = jvmEnv();
    jclass cls = recordingHost(env);
    env->CallStaticVoidMethod(cls, method(env, cls, "setInitAnswer", "(Z)V"), answer ? JNI_TRUE : JNI_FALSE);
    checkJava(env, "setInitAnswer");
    env->DeleteLocalRef(cls);
}

void setAnswers(const char* name, const std::vector<std::string>& answers) {
    JNIEnv* env = jvmEnv();
    jclass cls = recordingHost(env);
    jclass stringClass = env->FindClass("java/lang/String");
    // Slots start as null and are filled below; an empty vector gives a zero-length array.
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(answers.size()), stringClass, nullptr);
    for (size_t i = 0; i < answers.size(); ++i) {
        jstring s = se::JniHelper::newStringUTF(env, answers[i]);
        env->SetObjectArrayElement(array, static_cast<jsize>(i), s);
        env->DeleteLocalRef(s);
    }
    jstring jname = env->NewStringUTF(name);
    env->CallStaticVoidMethod(cls, method(env, cls, "setAnswers", "(Ljava/lang/String;[Ljava/lang/String;)V"),
                              jname, array);
    checkJava(env, "setAnswers");
    env->DeleteLocalRef(jname);
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(stringClass);
    env->DeleteLocalRef(cls);
}

// The expected text is a static String field of the recording host and the comparison runs in
// Java, so no native string conversion can affect the result.
bool lastStringArgIs(int index, const char* javaField) {
    JNIEnv* env = jvmEnv();
    jclass cls = recordingHost(env);
    jfieldID field = env->GetStaticFieldID(cls, javaField, "Ljava/lang/String;");
    auto expected = static_cast<jstring>(env->GetStaticObjectField(cls, field));
    const jboolean same = env->CallStaticBooleanMethod(
        cls, method(env, cls, "lastStringArgIs", "(ILjava/lang/String;)Z"), index, expected);
    checkJava(env, "lastStringArgIs");
    env->DeleteLocalRef(expected);
    env->DeleteLocalRef(cls);
    return same == JNI_TRUE;
}

// The arguments after signature are not checked against it: "(I)V" needs exactly one int, such as
// 30. The method must be static and return void.
void callNative(const char* name, const char* signature, ...) {
    JNIEnv* env = jvmEnv();
    jclass cls = recordingHost(env);
    jmethodID id = method(env, cls, name, signature);
    va_list args;
    va_start(args, signature);
    env->CallStaticVoidMethodV(cls, id, args);
    va_end(args);
    checkJava(env, name);
    env->DeleteLocalRef(cls);
}

UseHost::UseHost(const char* className) {
    JNIEnv* env = jvmEnv();
    jclass cls = se::JniHelper::findClass(env, className);
    if (!cls)
        std::abort();
    se::JniHelper::setHostClass(env, cls);
    env->DeleteLocalRef(cls);
}

// Goes back to the recording host and not to the class set before, so the end of a nested UseHost
// also ends the outer one's effect.
UseHost::~UseHost() {
    JNIEnv* env = jvmEnv();
    jclass cls = recordingHost(env);
    se::JniHelper::setHostClass(env, cls);
    env->DeleteLocalRef(cls);
}

} // namespace host
