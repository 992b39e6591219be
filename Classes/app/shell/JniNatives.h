#pragma once

#include <jni.h>

// The host's calls into the native core. Each must arrive on the engine's GL thread; the
// second argument (the host class or object) is not used.
void NativeJniEngineStart(JNIEnv* env, jobject host);
void NativeJniAlertDialogDone(JNIEnv* env, jobject host, jint tag);
void NativeJniAlertDialogCancel(JNIEnv* env, jobject host, jint tag);
void NativeJniOfferCoinUpdate(JNIEnv* env, jobject host, jint coin, jstring message);
void NativeJniOnBackPressed(JNIEnv* env, jobject host);

// The five, as registered on the host class (declared there as static or instance natives).
extern const JNINativeMethod kHostNativeMethods[5];

// What the library's JNI_OnLoad does: hands the VM, the start-up hook and the five natives to
// the engine's glue. Tests that embed a VM call it themselves.
jint sorvaneOnLoad(JavaVM* vm);
