/*
 * Connects the host's native calls to the app. sorvaneOnLoad hands the engine glue the startup
 * hook, the method table and a state reader. The host's later calls come in through the table,
 * must run on the main thread, and go to the running intro scene or to QKEnvironment.
 */
#include "shell/JniNatives.h"

#include "base/Engine.h"
#include "director/Director.h"
#include "net/Stores.h"
#include "platform/jni/EngineGlue.h"
#include "platform/jni/JniHelper.h"
#include "scene/Scene.h"
#include "scenes/IntroScene.h"
#include "shell/AppShell.h"
#include "shell/QKEnvironment.h"

#include <string>

// Both the tag lookup and the cast can give null, so once another scene is running this call does
// nothing.
void NativeJniEngineStart(JNIEnv*, jobject) {
    SE_ASSERT_MAIN_THREAD();
    se::Scene* scene = se::Director::getInstance().getRunningScene();
    if (!scene)
        return;
    if (auto* intro = dynamic_cast<IntroScene*>(scene->getChildByTag(IntroScene::kLayerTag)))
        intro->initStart();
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
    // The text is copied out first, because the Java string must not be used once its local
    // reference is deleted.
    std::string text = se::JniHelper::jstringToUTF8(env, message);
    QKEnvironment::getInstance()->offerCoinUpdate(coin, text);
    if (message)
        env->DeleteLocalRef(message);
}

void NativeJniOnBackPressed(JNIEnv*, jobject) {
    SE_ASSERT_MAIN_THREAD();
    QKEnvironment::getInstance()->backPressed();
}

// Each name and signature has to match the host's Java declaration: "(I)V" takes an int and
// returns nothing. A new row also changes the array size here and hostMethodCount in
// sorvaneOnLoad.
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
    // Both values are numbers and need no escaping: screen 1001 with 250 coins reads
    // {"screen":1001,"coin":250}.
    return "{\"screen\":" + std::to_string(QKEnvironment::getInstance()->getCurSceneScreen()) +
           ",\"coin\":" + std::to_string(MemberInfo::Coin) + "}";
}

} // namespace

jint sorvaneOnLoad(JavaVM* vm) {
    se::JniAppBinding binding;
    binding.startupHook = appShellStartup;
    binding.hostMethods = kHostNativeMethods;
    binding.hostMethodCount = 5;
    binding.appState = sorvaneAppState;
    return se::engineGlueOnLoad(vm, binding);
}
