#pragma once

// One run of the real launcher, headless, with the boot clock as its host class, from its
// start to a few frames after the main menu's first frame; every run is bounded.

#include <string>

namespace sorvane::bench {

// The host's identity strings: the same values go into the app's config and the timed POSTs.
struct BootIdentity {
    std::string memberId = "bench-member-0001";
    std::string packageName = "org.sorvane.app";
    std::string version = "1";
};

struct BootRunOptions {
    std::string baseUrl;
    BootIdentity identity;
    bool uncapped = false;
    double maxSeconds = 20;
};

struct BootSample {
    bool ok = false;
    std::string error;
    // NativeJniEngineStart (right after the first frame) to the end of the main menu's first frame.
    double bootMs = 0;
    // Frames drawn after the one that started the engine, the main menu's first one included.
    long frames = 0;
    // NativeJniEngineStart to JniAdmobInterstitialLoad (the main menu's construction), by the call log.
    double menuCallMs = 0;
    // The launcher's main() to the end of the main menu's first frame.
    double launchToMenuMs = 0;
    // The end of the main menu's first frame was marked late, or only that of a later frame.
    bool lateMark = false;
};

BootSample runBoot(const BootRunOptions& options);

} // namespace sorvane::bench
