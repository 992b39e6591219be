#include "app/shell/JniNatives.h"

#include "app/net/Stores.h"
#include "app/shell/AppShell.h"
#include "app/shell/QKEnvironment.h"
#include "app/shell/QKScreenDelegate.h"
#include "se/base/Engine.h"
#include "se/director/Director.h"
#include "se/platform/jni/EngineGlue.h"
#include "se/platform/jni/JniHelper.h"
#include "se/scene/Scene.h"

#include <string>

void NativeJniEngineStart(JNIEnv*, jobject) {
    SE_ASSERT_MAIN_THREAD();
    appScreens().startLoading();
}

void NativeJniAlertDialogDone(JNIEnv*, jobject, jint tag) {
    SE_ASSERT_MAIN_THREAD();
    QKEnvironment::getInstance()->onQKEnvironmentIOSAlertDone(tag);
}

void NativeJniAlertDialogCancel(JNIEnv*, jobject, jint tag) {
    SE_ASSERT_MAIN_THREAD();
    QKEnvironment::getInstance()->onQKEnvironmentIOSAlertCancel(tag);
}

void NativeJniOfferCoinUpdate(JNIEnv* env, jobject, jint coin, jstring message) {
    SE_ASSERT_MAIN_THREAD();
    std::string text = se::JniHelper::jstringToUTF8(env, message);
    QKEnvironment::getInstance()->offerCoinUpdate(coin, text);
    if (message)
        env->DeleteLocalRef(message);
}

void NativeJniOnBackPressed(JNIEnv*, jobject) {
    SE_ASSERT_MAIN_THREAD();
    QKEnvironment::getInstance()->backPressed();
}

const JNINativeMethod kHostNativeMethods[5] = {
    {const_cast<char*>("NativeJniEngineStart"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(NativeJniEngineStart)},
    {const_cast<char*>("NativeJniAlertDialogDone"), const_cast<char*>("(I)V"),
     reinterpret_cast<void*>(NativeJniAlertDialogDone)},
    {const_cast<char*>("NativeJniAlertDialogCancel"), const_cast<char*>("(I)V"),
     reinterpret_cast<void*>(NativeJniAlertDialogCancel)},
    {const_cast<char*>("NativeJniOfferCoinUpdate"), const_cast<char*>("(ILjava/lang/String;)V"),
     reinterpret_cast<void*>(NativeJniOfferCoinUpdate)},
    {const_cast<char*>("NativeJniOnBackPressed"), const_cast<char*>("()V"),
     reinterpret_cast<void*>(NativeJniOnBackPressed)},
};

namespace {

// What a host that drives the app from outside (the desktop host's tours) reads of it: the
// current screen code and the member's balance as the app holds it.
std::string sorvaneAppState() {
    return "{\"screen\":" + std::to_string(QKEnvironment::getInstance()->getCurSceneScreen()) +
           ",\"coin\":" + std::to_string(MemberInfo::Coin) + "}";
}

// The screen for the frame vitals: "loading" while the loading scene runs (its layer is 1000),
// otherwise the screen code the tour's results and the run summary name screens by.
std::string sorvaneScreenName() {
    const se::Scene* scene = se::Engine::current().director().getRunningScene();
    if (scene && !scene->getChildren().empty() && scene->getChildren().front()->getTag() == 1000)
        return "loading";
    return std::to_string(QKEnvironment::getInstance()->getCurSceneScreen());
}

} // namespace

jint sorvaneOnLoad(JavaVM* vm) {
    setSorvaneAppInfo(); // the host class, before the glue looks for it
    se::JniAppBinding binding;
    binding.startupHook = appShellStartup;
    binding.hostMethods = kHostNativeMethods;
    binding.hostMethodCount = 5;
    binding.appState = sorvaneAppState;
    binding.screenName = sorvaneScreenName;
    return se::engineGlueOnLoad(vm, binding);
}
