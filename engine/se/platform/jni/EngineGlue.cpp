#include "se/platform/jni/EngineGlue.h"

#include "se/base/AppInfo.h"
#include "se/base/Engine.h"
#include "se/base/Log.h"
#include "se/core/MainThreadQueue.h"
#include "se/director/Director.h"
#include "se/input/EventDispatcher.h"
#include "se/net/HttpClient.h"
#include "se/platform/ViewOptions.h"
#include "se/platform/jni/JniHelper.h"
#include "se/platform/jni/WorkInFlight.h"
#include "se/platform/loop/AppLoop.h"
#include "se/render/GLView.h"
#include "se/scene/Scene.h"
#include "se/scene/SceneDump.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace se {

namespace {

constexpr const char* kGlueClass = "org/sorvane/engine/EngineGlue";

// Everything here is touched on the GL thread only (the Java side guarantees it), but for the
// engine's wake-up, which any thread may ask for while the GL thread stops the engine.
struct GlueState {
    void (*startupHook)() = nullptr;
    std::string (*appState)() = nullptr;
    std::string (*screenName)() = nullptr;
    // The run's engine, made by nativeStart on the GL thread, torn down by nativeStop.
    std::unique_ptr<Engine> engine;
    std::unique_ptr<AppLoop> loop;
    bool uncapped = false;
    std::mutex wakeMutex;
    MainThreadQueue* wakeQueue = nullptr; // guarded by wakeMutex
};

GlueState& glue() {
    static GlueState* s = new GlueState();
    return *s;
}

jboolean nativeStart(JNIEnv*, jclass, jboolean headless, jint width, jint height, jboolean uncapped) {
    GlueState& g = glue();
    if (g.loop)
        return JNI_FALSE;
    if (!g.engine) {
        g.engine = std::make_unique<Engine>();
        std::lock_guard<std::mutex> lock(g.wakeMutex);
        g.wakeQueue = &g.engine->mainQueue();
    }
    if (g.startupHook)
        g.startupHook();
    Application* app = Engine::current().application();
    if (!app) {
        SE_ERROR("engine glue: the start-up hook made no application");
        return JNI_FALSE;
    }
    ViewOptions view = getDefaultViewOptions();
    view.headless = headless == JNI_TRUE;
    if (width > 0 && height > 0) {
        view.width = width;
        view.height = height;
    }
    setDefaultViewOptions(view); // the app creates its view in its launch with these
    LoopOptions options;
    options.view = view;
    options.uncapped = uncapped == JNI_TRUE;
    auto loop = std::make_unique<AppLoop>(*app);
    if (!loop->start(options))
        return JNI_FALSE;
    if (g.screenName)
        loop->getVitals().setScreenNamer(g.screenName);
    g.loop = std::move(loop);
    g.uncapped = options.uncapped;
    return JNI_TRUE;
}

// What the Java loop tells its observers: -1 the engine has ended, 0 in the background (nothing
// stepped), 1 drawn, 2 stepped but unchanged (the last picture stays on screen).
jint nativeFrame(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    GlueState& g = glue();
    if (!g.loop || Engine::current().director().isEnded() || g.loop->shouldStop())
        return -1;
    switch (g.loop->drawFrameNow()) {
    case FrameOutcome::Drawn:
        return 1;
    case FrameOutcome::Unchanged:
        return 2;
    case FrameOutcome::None:
        break;
    }
    return 0;
}

// Nanoseconds from one frame's start to the next: the director's interval, 1 when uncapped.
jlong nativeFrameInterval(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    if (glue().uncapped)
        return 1;
    const double interval =
        std::max(0.001, static_cast<double>(Engine::current().director().getAnimationInterval()));
    return static_cast<jlong>(interval * 1e9);
}

void nativeStop(JNIEnv* env, jclass, jstring screenshotPath) {
    SE_ASSERT_MAIN_THREAD();
    GlueState& g = glue();
    if (!g.loop)
        return;
    if (screenshotPath) {
        const std::string path = JniHelper::jstringToUTF8(env, screenshotPath);
        if (Engine::current().director().isEnded()) {
            SE_ERROR("engine glue: no screenshot %s, the engine had already ended", path.c_str());
        } else {
            g.loop->requestScreenshot(path);
            g.loop->drawFrame(0);
        }
    }
    g.loop.reset();
    {
        std::lock_guard<std::mutex> lock(g.wakeMutex);
        g.wakeQueue = nullptr;
    }
    g.engine.reset();
}

void nativeTouch(JNIEnv*, jclass, jint action, jfloat x, jfloat y) {
    SE_ASSERT_MAIN_THREAD();
    if (action < 0 || action > 3)
        return;
    Director& director = Engine::current().director();
    GLView* view = director.getOpenGLView();
    if (!view)
        return;
    director.getEventDispatcher().dispatchTouch(static_cast<TouchPhase>(action),
                                                view->convertWindowToDesign(Vec2(x, y)));
}

void nativeKey(JNIEnv*, jclass, jint keyCode, jboolean pressed) {
    SE_ASSERT_MAIN_THREAD();
    Engine::current().events().dispatchKey(static_cast<KeyCode>(keyCode), pressed == JNI_TRUE);
}

void nativePause(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    if (glue().loop)
        glue().loop->enterBackground();
    else if (Application* app = Engine::current().application())
        app->applicationDidEnterBackground();
}

void nativeResume(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    if (glue().loop)
        glue().loop->enterForeground();
    else if (Application* app = Engine::current().application())
        app->applicationWillEnterForeground();
}

void nativeScreenshot(JNIEnv* env, jclass, jstring path) {
    SE_ASSERT_MAIN_THREAD();
    if (glue().loop && path)
        glue().loop->requestScreenshot(JniHelper::jstringToUTF8(env, path));
}

jstring nativeSceneDump(JNIEnv* env, jclass) {
    SE_ASSERT_MAIN_THREAD();
    return JniHelper::newStringUTF(env, dumpSceneJson(Engine::current().director().getRunningScene()));
}

jstring nativeAppState(JNIEnv* env, jclass) {
    SE_ASSERT_MAIN_THREAD();
    return JniHelper::newStringUTF(env, glue().appState ? glue().appState() : std::string("{}"));
}

// The node reached from the running scene by child indexes (drawing order, as in the scene
// dump): its world bounding box in design units and its centre in window pixels
// {x, y, width, height, windowX, windowY}, or null when the path leads nowhere.
jfloatArray nativeNodeBox(JNIEnv* env, jclass, jintArray path) {
    SE_ASSERT_MAIN_THREAD();
    Director& director = Engine::current().director();
    const Node* node = director.getRunningScene();
    GLView* view = director.getOpenGLView();
    if (!node || !view || !path)
        return nullptr;
    const jsize n = env->GetArrayLength(path);
    std::vector<jint> indexes(static_cast<size_t>(n));
    env->GetIntArrayRegion(path, 0, n, indexes.data());
    for (jint i : indexes) {
        const auto& children = node->getChildren();
        if (i < 0 || static_cast<size_t>(i) >= children.size())
            return nullptr;
        node = children.at(static_cast<size_t>(i));
    }
    const Size size = node->getContentSize();
    const Rect box = node->getNodeToWorldTransform().applyToRect(Rect(0, 0, size.width, size.height));
    const Vec2 centre(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2);
    const Vec2 fb = view->getDesignToFramebufferTransform().apply(centre);
    const jfloat values[6] = {box.origin.x,    box.origin.y, box.size.width,
                              box.size.height, fb.x,         view->getFrameSize().height - fb.y};
    jfloatArray out = env->NewFloatArray(6);
    if (out)
        env->SetFloatArrayRegion(out, 0, 6, values);
    return out;
}

// A design-unit point in window pixels (origin top-left), as a touch there would arrive.
jfloatArray nativeDesignToWindow(JNIEnv* env, jclass, jfloat x, jfloat y) {
    SE_ASSERT_MAIN_THREAD();
    GLView* view = Engine::current().director().getOpenGLView();
    if (!view)
        return nullptr;
    const Vec2 fb = view->getDesignToFramebufferTransform().apply(Vec2(x, y));
    const jfloat values[2] = {fb.x, view->getFrameSize().height - fb.y};
    jfloatArray out = env->NewFloatArray(2);
    if (out)
        env->SetFloatArrayRegion(out, 0, 2, values);
    return out;
}

// Between frames: what other threads posted (replies) runs as soon as it is posted.
jint nativeRunPosted(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    GlueState& g = glue();
    return g.loop ? static_cast<jint>(g.loop->runPostedWork()) : 0;
}

void nativeWaitForWork(JNIEnv*, jclass, jlong nanos) {
    SE_ASSERT_MAIN_THREAD();
    GlueState& g = glue();
    if (g.loop && nanos > 0)
        g.loop->waitForWork(std::chrono::nanoseconds(nanos));
}

// Any thread: a host task was queued for the GL thread, which may be asleep in nativeWaitForWork.
void nativeWake(JNIEnv*, jclass) {
    GlueState& g = glue();
    std::lock_guard<std::mutex> lock(g.wakeMutex);
    if (g.wakeQueue)
        g.wakeQueue->wake();
}

void nativeFinishGL(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    if (glue().loop)
        glue().loop->finishGL();
}

jint nativeRequestsInFlight(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    return static_cast<jint>(Engine::current().http().getInFlightCount());
}

// The frame vitals so far as JSON (FrameVitals::toJson); "null" before the engine starts.
jstring nativeFrameVitals(JNIEnv* env, jclass) {
    SE_ASSERT_MAIN_THREAD();
    GlueState& g = glue();
    return JniHelper::newStringUTF(env, g.loop ? g.loop->getVitals().toJson() : std::string("null"));
}

// A host task (a touch, a key, an answer) took this long on the GL thread: the next frame waited for it.
void nativeTaskRan(JNIEnv*, jclass, jlong nanos) {
    SE_ASSERT_MAIN_THREAD();
    if (glue().loop)
        glue().loop->getVitals().addBetweenFrames(nanos);
}

// {requests, jobs, tasks}: see WorkInFlight.
jintArray nativeWorkInFlight(JNIEnv* env, jclass) {
    SE_ASSERT_MAIN_THREAD();
    const WorkInFlight work = workInFlight();
    const jint values[3] = {static_cast<jint>(work.requests), static_cast<jint>(work.jobs),
                            static_cast<jint>(work.tasks)};
    jintArray out = env->NewIntArray(3);
    if (out)
        env->SetIntArrayRegion(out, 0, 3, values);
    return out;
}

const JNINativeMethod kGlueMethods[] = {
    {const_cast<char*>("nativeStart"), const_cast<char*>("(ZIIZ)Z"), reinterpret_cast<void*>(nativeStart)},
    {const_cast<char*>("nativeFrame"), const_cast<char*>("()I"), reinterpret_cast<void*>(nativeFrame)},
    {const_cast<char*>("nativeFrameInterval"), const_cast<char*>("()J"),
     reinterpret_cast<void*>(nativeFrameInterval)},
    {const_cast<char*>("nativeStop"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(nativeStop)},
    {const_cast<char*>("nativeTouch"), const_cast<char*>("(IFF)V"), reinterpret_cast<void*>(nativeTouch)},
    {const_cast<char*>("nativeKey"), const_cast<char*>("(IZ)V"), reinterpret_cast<void*>(nativeKey)},
    {const_cast<char*>("nativePause"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativePause)},
    {const_cast<char*>("nativeResume"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativeResume)},
    {const_cast<char*>("nativeScreenshot"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(nativeScreenshot)},
    {const_cast<char*>("nativeSceneDump"), const_cast<char*>("()Ljava/lang/String;"),
     reinterpret_cast<void*>(nativeSceneDump)},
    {const_cast<char*>("nativeAppState"), const_cast<char*>("()Ljava/lang/String;"),
     reinterpret_cast<void*>(nativeAppState)},
    {const_cast<char*>("nativeNodeBox"), const_cast<char*>("([I)[F"), reinterpret_cast<void*>(nativeNodeBox)},
    {const_cast<char*>("nativeDesignToWindow"), const_cast<char*>("(FF)[F"),
     reinterpret_cast<void*>(nativeDesignToWindow)},
    {const_cast<char*>("nativeRequestsInFlight"), const_cast<char*>("()I"),
     reinterpret_cast<void*>(nativeRequestsInFlight)},
    {const_cast<char*>("nativeWorkInFlight"), const_cast<char*>("()[I"),
     reinterpret_cast<void*>(nativeWorkInFlight)},
    {const_cast<char*>("nativeRunPosted"), const_cast<char*>("()I"),
     reinterpret_cast<void*>(nativeRunPosted)},
    {const_cast<char*>("nativeWaitForWork"), const_cast<char*>("(J)V"),
     reinterpret_cast<void*>(nativeWaitForWork)},
    {const_cast<char*>("nativeWake"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativeWake)},
    {const_cast<char*>("nativeFinishGL"), const_cast<char*>("()V"), reinterpret_cast<void*>(nativeFinishGL)},
    {const_cast<char*>("nativeFrameVitals"), const_cast<char*>("()Ljava/lang/String;"),
     reinterpret_cast<void*>(nativeFrameVitals)},
    {const_cast<char*>("nativeTaskRan"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(nativeTaskRan)},
};

// The host class as the Java side chose it; a local reference or nullptr.
jclass resolveHostClass(JNIEnv* env, jclass glueClass) {
    if (glueClass) {
        jfieldID field = env->GetStaticFieldID(glueClass, "hostClass", "Ljava/lang/Class;");
        if (field) {
            if (jobject host = env->GetStaticObjectField(glueClass, field))
                return static_cast<jclass>(host);
        } else {
            env->ExceptionClear();
        }
    }
    std::string name = JniHelper::getHostClassName();
    const std::string property = getAppInfo().hostClassProperty;
    if (jclass system = property.empty() ? nullptr : env->FindClass("java/lang/System")) {
        jmethodID getProperty =
            env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        jstring key = env->NewStringUTF(property.c_str());
        auto value = getProperty ? static_cast<jstring>(env->CallStaticObjectMethod(system, getProperty, key))
                                 : nullptr;
        env->ExceptionClear();
        if (value) {
            name = JniHelper::jstringToUTF8(env, value);
            env->DeleteLocalRef(value);
        }
        env->DeleteLocalRef(key);
        env->DeleteLocalRef(system);
    }
    env->ExceptionClear();
    return JniHelper::findClass(env, name.c_str());
}

} // namespace

jint engineGlueOnLoad(JavaVM* vm, const JniAppBinding& app) {
    JniHelper::setJavaVM(vm);
    JNIEnv* env = JniHelper::getEnv();
    if (!env)
        return JNI_ERR;
    glue().startupHook = app.startupHook;
    glue().appState = app.appState;
    glue().screenName = app.screenName;

    jclass glueClass = JniHelper::findClass(env, kGlueClass);
    if (glueClass) {
        if (env->RegisterNatives(glueClass, kGlueMethods, std::size(kGlueMethods)) != JNI_OK) {
            env->ExceptionDescribe();
            env->DeleteLocalRef(glueClass);
            return JNI_ERR;
        }
    }

    jclass host = resolveHostClass(env, glueClass);
    if (glueClass)
        env->DeleteLocalRef(glueClass);
    if (!host) {
        SE_ERROR("engine glue: host class %s not found", JniHelper::getHostClassName().c_str());
        return JNI_ERR;
    }
    JniHelper::setHostClass(env, host);
    const bool registered = app.hostMethodCount == 0 ||
                            env->RegisterNatives(host, app.hostMethods, app.hostMethodCount) == JNI_OK;
    if (!registered)
        env->ExceptionDescribe(); // a host without the app's natives cannot run the app
    env->DeleteLocalRef(host);
    return registered ? JNI_VERSION_1_6 : JNI_ERR;
}

} // namespace se
