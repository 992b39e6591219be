#pragma once

// One run of the real app: the launcher, headless, with the boot probe as its host class, against
// a content server on loopback. Every run is bounded and gets a fresh temp folder.

#include <json/value.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {

struct AppRunOptions {
    std::string baseUrl;
    // A bound only: a run that reaches it has missed the event it waited for.
    double maxSeconds = 60;
    // The host's scripted answers to alerts, a JSON array such as
    // [{"title": "오류", "tag": 0, "button": "done"}].
    std::string scenario = "[]";
    // More members of the config object, e.g. "\"androidInit\": false".
    std::string extraConfig;
    // The probe ends the run a few frames after a layer with this tag shows.
    std::optional<int> finishOnLayerTag;
    // The probe ends the run this many frames after the first frame at which the app waits for no
    // reply: every request sent has had its reply handled.
    std::optional<int> finishFramesAfterIdle;
    bool screenshot = true;
    // Coins the probe reports once the main menu waits for no reply, a JSON array of
    // {"coin", "message"}; the idle that ends the run is then the first one after them.
    std::string credits;
    // The app's writable folder, kept across runs (the next start of the same install); empty:
    // a fresh one inside the run's temp folder.
    std::string writablePath;
    // Called with the launcher's process id once it runs (the process that hosts the VM and the app).
    std::function<void(int pid)> onStarted;
};

struct AppRun {
    bool started = false;  // the launcher could be spawned
    bool finished = false; // it ended by itself within the outer bound
    int exitCode = -1;
    std::vector<Json::Value> calls; // the host's call log, one object a line
    Json::Value initial;            // the screen before the first frame; null if missing
    Json::Value first;              // the screen the first frame drew, before the host started the boot
    // The probe's screen states after the host started the boot, each change once, in order; "frame"
    // is the frames drawn before it was seen (a state a host's answer set between frames has the
    // number of the frame before it).
    std::vector<Json::Value> states;
    Json::Value
        end; // the probe's last line ({"end": true, "frames", "reason", "idleFrame"}), null if missing
    Json::Value creditsReport; // the probe's {"credits": n, "frame"} line; null if none
    std::string output;        // the launcher's stderr and stdout
    bool screenshotIsPng = false;

    // The calls to the host (direction "out") and from it ("in"), by method name, in order.
    std::vector<std::string> methods(const char* direction = nullptr) const;
    int count(const std::string& method) const;
    // The distinct loading-bar values in the order they showed, the ones before the start first.
    std::vector<int> percentages() const;
    // The first state with a layer of this tag, or null.
    const Json::Value* firstWithLayer(int tag) const;
};

AppRun runApp(const AppRunOptions& options);

} // namespace sorvane::test
