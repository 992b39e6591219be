#pragma once

#include <jni.h>

#include <string>

namespace se {

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr; // a local reference: the caller deletes it
    jmethodID methodID = nullptr;
};

// The process's Java VM and the lookups that native code needs to call into Java.
// Any thread may call in: one that is not yet attached is attached as a daemon and
// detached again when it ends.
class JniHelper {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();
    // The calling thread's environment, attaching it if needed; nullptr without a VM.
    static JNIEnv* getEnv();

    // Finds a static method. On failure (class or method missing) the pending Java error is
    // cleared, nothing is left to delete and false is returned, so a caller can skip silently.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);

    // A new local Java string from our UTF-8 (through modified UTF-8, see ModifiedUtf8.h).
    static jstring newStringUTF(JNIEnv* env, const std::string& utf8);
    // The string's text as UTF-8; "" for null. Does not delete the reference.
    static std::string jstringToUTF8(JNIEnv* env, jstring text);

    // The class that receives the app's host calls. Its class loader is also used for
    // classes that FindClass cannot see from a native thread.
    static void setHostClass(JNIEnv* env, jclass hostClass);
    static void clearHostClass(JNIEnv* env);
    // Slash form, e.g. "org/example/app/Activity"; the app's AppInfo::hostClass until a host is set.
    static std::string getHostClassName();

    // A local reference to the class (slash or dot form), or nullptr with the error cleared.
    static jclass findClass(JNIEnv* env, const char* className);
};

} // namespace se
