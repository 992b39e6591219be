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
#include "se/platform/jni/Session.h"
#include "se/platform/jni/WorkInFlight.h"
#include "se/platform/loop/AppLoop.h"
#include "se/render/GLView.h"
#include "se/scene/Scene.h"
#include "se/scene/SceneDump.h"

#include <json/reader.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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

void toBackground(bool background);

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
    // A session steps one interval a frame and hashes every picture, recording and replay alike.
    options.steppedTime = options.keepPictures = session::active();
    auto loop = std::make_unique<AppLoop>(*app);
    if (!loop->start(options))
        return JNI_FALSE;
    if (g.screenName)
        loop->getVitals().setScreenNamer(g.screenName);
    if (GLView* window = Engine::current().director().getOpenGLView())
        window->setBackgroundListener(toBackground);
    g.loop = std::move(loop);
    g.uncapped = options.uncapped;
    if (session::active())
        session::started(*g.loop);
    return JNI_TRUE;
}

// What the Java loop tells its observers: -1 the engine has ended, 0 in the background (nothing
// stepped), 1 drawn, 2 stepped but unchanged (the last picture stays on screen).
jint nativeFrame(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    GlueState& g = glue();
    if (!g.loop || Engine::current().director().isEnded() || g.loop->shouldStop())
        return -1;
    FrameOutcome outcome;
    if (session::mode() == session::Mode::Replay) {
        if (!session::beforeFrame(*g.loop))
            return -1;
        outcome = g.loop->drawFrame(session::nextDt(Engine::current().director().getAnimationInterval()));
        if (outcome == FrameOutcome::None) {
            session::frameNotStepped();
            return -1;
        }
    } else {
        outcome = g.loop->drawFrameNow();
    }
    if (outcome != FrameOutcome::None && session::active())
        session::afterFrame(*g.loop);
    switch (outcome) {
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
    session::finish(); // before the screenshot's frame, which is no frame of the session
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

void touch(int action, float x, float y) {
    if (action < 0 || action > 3)
        return;
    Director& director = Engine::current().director();
    GLView* view = director.getOpenGLView();
    if (!view)
        return;
    director.getEventDispatcher().dispatchTouch(static_cast<TouchPhase>(action),
                                                view->convertWindowToDesign(Vec2(x, y)));
}

void key(int keyCode, bool pressed) {
    Engine::current().events().dispatchKey(static_cast<KeyCode>(keyCode), pressed);
}

void pauseApp() {
    if (glue().loop)
        glue().loop->enterBackground();
    else if (Application* app = Engine::current().application())
        app->applicationDidEnterBackground();
}

void resumeApp() {
    if (glue().loop)
        glue().loop->enterForeground();
    else if (Application* app = Engine::current().application())
        app->applicationWillEnterForeground();
}

// Touches and keys are noted by a session's recording as the dispatcher sees them (so that a
// window's own events are too); in a replay, those the host sends are dropped.
void nativeTouch(JNIEnv*, jclass, jint action, jfloat x, jfloat y) {
    SE_ASSERT_MAIN_THREAD();
    if (session::fromHost())
        touch(action, x, y);
}

void nativeKey(JNIEnv*, jclass, jint keyCode, jboolean pressed) {
    SE_ASSERT_MAIN_THREAD();
    if (session::fromHost())
        key(keyCode, pressed == JNI_TRUE);
}

// The host's pause and resume, and a window's own minimise and restore: a session notes both.
void toBackground(bool background) {
    if (session::input(background ? "pause" : "resume", Json::Value(Json::arrayValue)))
        background ? pauseApp() : resumeApp();
}

void nativePause(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    toBackground(true);
}

void nativeResume(JNIEnv*, jclass) {
    SE_ASSERT_MAIN_THREAD();
    toBackground(false);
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
    // A replay runs what other threads posted where the recording ran it, never on arrival.
    if (!g.loop || session::mode() == session::Mode::Replay)
        return 0;
    session::setBetweenFrames(true);
    const size_t ran = g.loop->runPostedWork();
    session::setBetweenFrames(false);
    return static_cast<jint>(ran);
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

// A session: mode "record" or "replay" and its file, before nativeStart. null, or what is wrong.
jstring nativeSessionOpen(JNIEnv* env, jclass, jstring modeName, jstring path) {
    const std::string m = JniHelper::jstringToUTF8(env, modeName);
    const session::Mode mode = m == "record"   ? session::Mode::Record
                               : m == "replay" ? session::Mode::Replay
                                               : session::Mode::Off;
    const std::string error = session::open(mode, JniHelper::jstringToUTF8(env, path));
    return error.empty() ? nullptr : JniHelper::newStringUTF(env, error);
}

jintArray nativeSessionView(JNIEnv* env, jclass) {
    jint values[2] = {0, 0};
    session::viewSize(values[0], values[1]);
    jintArray out = env->NewIntArray(2);
    if (out)
        env->SetIntArrayRegion(out, 0, 2, values);
    return out;
}

jint nativeSessionStatus(JNIEnv*, jclass) {
    return session::status();
}

// The app's natives, registered on the host class through trampolines that show each call to a
// session (recorded; in a replay dropped unless the replay delivers it) before the app's own
// function runs. Signatures of ints, booleans and strings returning nothing are wrapped; another
// is registered as it is, and a session does not see it.
struct AppNative {
    std::string name, signature;
    void* fn = nullptr;
};
constexpr size_t kMaxAppNatives = 16;
std::array<AppNative, kMaxAppNatives>& appNatives() {
    static auto* natives = new std::array<AppNative, kMaxAppNatives>();
    return *natives;
}

Json::Value jsonArg(JNIEnv*, jint v) {
    return v;
}
Json::Value jsonArg(JNIEnv*, jboolean v) {
    return v == JNI_TRUE;
}
Json::Value jsonArg(JNIEnv* env, jstring v) {
    return JniHelper::jstringToUTF8(env, v);
}

template <size_t I, typename... A> void appNativeTrampoline(JNIEnv* env, jobject self, A... args) {
    const AppNative& native = appNatives()[I];
    Json::Value list(Json::arrayValue);
    (list.append(jsonArg(env, args)), ...);
    if (!session::input(native.name.c_str(), list))
        return;
    reinterpret_cast<void (*)(JNIEnv*, jobject, A...)>(native.fn)(env, self, args...);
}

template <typename... A, size_t... I>
std::array<void*, kMaxAppNatives> trampolines(std::index_sequence<I...>) {
    return {reinterpret_cast<void*>(&appNativeTrampoline<I, A...>)...};
}

template <typename... A> void* trampolineFor(size_t slot) {
    static const auto table = trampolines<A...>(std::make_index_sequence<kMaxAppNatives>());
    return table[slot];
}

void* wrapAppNative(size_t slot, const std::string& signature) {
    if (signature == "()V")
        return trampolineFor<>(slot);
    if (signature == "(I)V")
        return trampolineFor<jint>(slot);
    if (signature == "(Z)V")
        return trampolineFor<jboolean>(slot);
    if (signature == "(Ljava/lang/String;)V")
        return trampolineFor<jstring>(slot);
    if (signature == "(ILjava/lang/String;)V")
        return trampolineFor<jint, jstring>(slot);
    return nullptr;
}

// A replay delivers an app native as the host would call it: ints, booleans and new strings.
bool callAppNative(const AppNative& native, const Json::Value& args) {
    JNIEnv* env = JniHelper::getEnv();
    const std::string& sig = native.signature;
    const auto i = [&](Json::ArrayIndex n) { return static_cast<jint>(args.get(n, 0).asInt()); };
    const auto str = [&](Json::ArrayIndex n) {
        return JniHelper::newStringUTF(env, args.get(n, "").asString());
    };
    if (sig == "()V")
        reinterpret_cast<void (*)(JNIEnv*, jobject)>(native.fn)(env, nullptr);
    else if (sig == "(I)V")
        reinterpret_cast<void (*)(JNIEnv*, jobject, jint)>(native.fn)(env, nullptr, i(0));
    else if (sig == "(Z)V")
        reinterpret_cast<void (*)(JNIEnv*, jobject, jboolean)>(native.fn)(
            env, nullptr, args.get(0u, false).asBool() ? JNI_TRUE : JNI_FALSE);
    else if (sig == "(Ljava/lang/String;)V")
        reinterpret_cast<void (*)(JNIEnv*, jobject, jstring)>(native.fn)(env, nullptr, str(0));
    else if (sig == "(ILjava/lang/String;)V")
        reinterpret_cast<void (*)(JNIEnv*, jobject, jint, jstring)>(native.fn)(env, nullptr, i(0), str(1));
    else
        return false;
    return true;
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
    {const_cast<char*>("nativeSessionOpen"),
     const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"),
     reinterpret_cast<void*>(nativeSessionOpen)},
    {const_cast<char*>("nativeSessionView"), const_cast<char*>("()[I"),
     reinterpret_cast<void*>(nativeSessionView)},
    {const_cast<char*>("nativeSessionStatus"), const_cast<char*>("()I"),
     reinterpret_cast<void*>(nativeSessionStatus)},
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

bool session::deliverInput(const std::string& name, const Json::Value& args) {
    const auto f = [&](Json::ArrayIndex n) { return args.get(n, 0.0).asFloat(); };
    if (name == "touch") {
        const int phase = args.get(0u, -1).asInt();
        if (phase < 0 || phase > 3)
            return false;
        Engine::current().events().dispatchTouch(static_cast<TouchPhase>(phase), Vec2(f(1), f(2)));
    } else if (name == "key")
        key(args.get(0u, 0).asInt(), args.get(1u, false).asBool());
    else if (name == "pause")
        pauseApp();
    else if (name == "resume")
        resumeApp();
    else {
        for (const AppNative& native : appNatives())
            if (native.fn && native.name == name)
                return callAppNative(native, args);
        return false;
    }
    return true;
}

int session::currentScreen() {
    if (!glue().appState)
        return -1;
    Json::Value state;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string text = glue().appState();
    if (!reader->parse(text.data(), text.data() + text.size(), &state, nullptr) || !state.isObject())
        return -1;
    return state.get("screen", -1).asInt();
}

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
    std::vector<JNINativeMethod> methods(app.hostMethods, app.hostMethods + app.hostMethodCount);
    for (size_t i = 0; i < methods.size() && i < kMaxAppNatives; ++i) {
        appNatives()[i] = {methods[i].name, methods[i].signature, methods[i].fnPtr};
        if (void* wrapped = wrapAppNative(i, methods[i].signature))
            methods[i].fnPtr = wrapped;
    }
    const bool registered =
        methods.empty() ||
        env->RegisterNatives(host, methods.data(), static_cast<jint>(methods.size())) == JNI_OK;
    if (!registered)
        env->ExceptionDescribe(); // a host without the app's natives cannot run the app
    env->DeleteLocalRef(host);
    return registered ? JNI_VERSION_1_6 : JNI_ERR;
}

} // namespace se
