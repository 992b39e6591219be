/*
 * Forwards the VM's library-load call to sorvaneOnLoad and returns its result.
 */
#include "app/shell/JniNatives.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    return sorvaneOnLoad(vm);
}
