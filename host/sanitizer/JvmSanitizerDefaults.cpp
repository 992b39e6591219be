// Linked into every executable that hosts a Java VM (the launcher, the jvm tests). Only the
// sanitizer runtimes read these hooks; in a plain build they are never called.
//
// HotSpot turns SIGSEGV into NullPointerExceptions and stack checks, so AddressSanitizer must
// leave that signal alone. LeakSanitizer's scan of dynamic TLS reads a bogus range next to the
// VM and crashes its tracer, so TLS is not scanned (see lsan-jvm.supp for what that costs), and
// the VM keeps what it allocates until the process dies.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1";
}

extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return
#include "JvmLsanSuppressions.inc"
        ;
}
