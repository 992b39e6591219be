/*
 * Keeps the process-wide Java VM and host class, and gives native code on any thread an
 * environment, class and method lookups and string conversion. A method lookup gets the thread's
 * environment first, then the class, then the method id. Shared state sits behind one mutex, which
 * is held just long enough to copy or swap pointers. The VM has to be set before lookups can
 * succeed, and setting a host class widens what they can find.
 */
#include "se/platform/jni/JniHelper.h"

#include "se/base/AppInfo.h"
#include "se/platform/jni/ModifiedUtf8.h"

#include <pthread.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace se {

namespace {

struct State {
    std::mutex mutex;
    JavaVM* vm = nullptr;
    jclass hostClass = nullptr;   // global reference
    jobject hostLoader = nullptr; // global reference
    std::string hostClassName;    // empty until a host is set: the app's AppInfo::hostClass
};

State& state() {
    static State* s = new State(); // never destroyed: threads may still call in at exit
    return *s;
}

pthread_key_t detachKey;
pthread_once_t detachOnce = PTHREAD_ONCE_INIT;

// Runs on the ending thread itself, which is the one DetachCurrentThread acts on. The VM is read
// again here because it may have been set to null since the attach.
void detachThread(void*) {
    if (JavaVM* vm = JniHelper::getJavaVM())
        vm->DetachCurrentThread();
}

void makeDetachKey() {
    pthread_key_create(&detachKey, detachThread);
}

std::string slashName(std::string name) {
    std::replace(name.begin(), name.end(), '.', '/');
    return name;
}

std::string dotName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

} // namespace

void JniHelper::setJavaVM(JavaVM* vm) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().vm = vm;
}

JavaVM* JniHelper::getJavaVM() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().vm;
}

JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = getJavaVM();
    if (!vm)
        return nullptr;
    JNIEnv* env = nullptr;
    const jint got = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    // A thread that is already attached leaves here without touching the pthread key, so this code
    // never detaches a thread that Java or another library attached.
    if (got == JNI_OK)
        return env;
    if (got != JNI_EDETACHED)
        return nullptr;
    // The attach arguments take a mutable char pointer, so the name is held in a local string that
    // lives through the attach call.
    std::string threadName = getAppInfo().nativeThreadName;
    JavaVMAttachArgs args{JNI_VERSION_1_6, threadName.data(), nullptr};
    // A daemon thread doesn't hold up the VM's shutdown, which waits for non-daemon threads.
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args) != JNI_OK)
        return nullptr;
    // A thread we attached is detached when it ends (pthread key destructors do not run for
    // the main thread at exit, where the VM may already be gone).
    pthread_once(&detachOnce, makeDetachKey);
    // The value must be non-null, since pthreads skips the key's destructor for a null value and
    // the thread would then stay attached.
    pthread_setspecific(detachKey, env);
    return env;
}

jclass JniHelper::findClass(JNIEnv* env, const char* className) {
    if (!env || !className)
        return nullptr;
    // Both spellings reduce to one form: "org.example.App" becomes "org/example/App", which can be
    // compared with hostClassName and passed to FindClass.
    const std::string wanted = slashName(className);
    jclass hostClass = nullptr;
    jobject loader = nullptr;
    {
        // The lock ends before any JNI call, because loading a class can run Java code that calls
        // back into this helper, and the mutex is not recursive.
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().hostClass && wanted == state().hostClassName)
            hostClass = state().hostClass;
        loader = state().hostLoader;
    }
    // Handing out a new local reference lets callers delete the result the same way on every path,
    // without touching the stored global one.
    if (hostClass)
        return static_cast<jclass>(env->NewLocalRef(hostClass));

    if (jclass found = env->FindClass(wanted.c_str()))
        return found;
    // A failed FindClass leaves an exception pending, and most JNI calls are not allowed until it
    // is cleared.
    env->ExceptionClear();
    if (!loader)
        return nullptr;

    // A thread attached from native code sees only the system loader through FindClass.
    jclass loaderClass = env->GetObjectClass(loader);
    jmethodID loadClass = env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    env->DeleteLocalRef(loaderClass);
    if (!loadClass) {
        env->ExceptionClear();
        return nullptr;
    }
    // ClassLoader.loadClass takes the dotted form, unlike FindClass, so the name is converted
    // back.
    jstring dotted = env->NewStringUTF(dotName(wanted).c_str());
    auto found = static_cast<jclass>(env->CallObjectMethod(loader, loadClass, dotted));
    env->DeleteLocalRef(dotted);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        if (found)
            env->DeleteLocalRef(found);
        return nullptr;
    }
    return found;
}

bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature) {
    // Resetting first means a failed lookup can't leave an earlier call's class or method in a
    // reused struct.
    info = {};
    if (!methodName || !signature)
        return false;
    JNIEnv* env = getEnv();
    if (!env)
        return false;
    jclass cls = findClass(env, className);
    if (!cls)
        return false;
    jmethodID method = env->GetStaticMethodID(cls, methodName, signature);
    if (!method) {
        env->ExceptionClear(); // NoSuchMethodError
        env->DeleteLocalRef(cls);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = method;
    return true;
}

jstring JniHelper::newStringUTF(JNIEnv* env, const std::string& utf8) {
    if (!env)
        return nullptr;
    return env->NewStringUTF(utf8ToModifiedUtf8(utf8).c_str());
}

std::string JniHelper::jstringToUTF8(JNIEnv* env, jstring text) {
    if (!env || !text)
        return {};
    // The length counts UTF-16 units and is passed on explicitly, because the characters from
    // GetStringChars need not end in a zero.
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        env->ExceptionClear(); // OutOfMemoryError
        return {};
    }
    std::string out = utf16ToUtf8(reinterpret_cast<const uint16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(text, chars);
    return out;
}

void JniHelper::setHostClass(JNIEnv* env, jclass hostClass) {
    if (!env || !hostClass)
        return;
    std::string name;
    jobject loader = nullptr;
    jclass classClass = env->FindClass("java/lang/Class");
    jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    jmethodID getLoader = env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
    env->DeleteLocalRef(classClass);
    if (getName && getLoader) {
        auto jname = static_cast<jstring>(env->CallObjectMethod(hostClass, getName));
        name = slashName(jstringToUTF8(env, jname));
        env->DeleteLocalRef(jname);
        loader = env->CallObjectMethod(hostClass, getLoader);
    }
    env->ExceptionClear();
    // Without a name the new host is rejected and the previous one stays in place.
    if (name.empty()) {
        if (loader)
            env->DeleteLocalRef(loader);
        return;
    }

    // Must come before the lock below: clearHostClass takes the same mutex and would deadlock if
    // it were already held.
    clearHostClass(env);
    std::lock_guard<std::mutex> lock(state().mutex);
    // Global references outlast this native call and work on other threads, which local ones
    // don't.
    state().hostClass = static_cast<jclass>(env->NewGlobalRef(hostClass));
    state().hostLoader = loader ? env->NewGlobalRef(loader) : nullptr;
    state().hostClassName = name;
    if (loader)
        env->DeleteLocalRef(loader);
}

void JniHelper::clearHostClass(JNIEnv* env) {
    jclass cls;
    jobject loader;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Swapping in null under the lock gives each reference to a single caller, so two
        // concurrent clears can't delete it twice. The host's name is left as it was.
        cls = std::exchange(state().hostClass, nullptr);
        loader = std::exchange(state().hostLoader, nullptr);
    }
    if (env && cls)
        env->DeleteGlobalRef(cls);
    if (env && loader)
        env->DeleteGlobalRef(loader);
}

std::string JniHelper::getHostClassName() {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().hostClassName.empty())
            return state().hostClassName;
    }
    return slashName(getAppInfo().hostClass);
}

} // namespace se
