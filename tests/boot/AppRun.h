#pragma once

// One run of the real app: the launcher, headless, with the boot probe as its host class, against
// a content server on loopback. Every run is bounded and gets a fresh temp folder.

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {

struct AppRunOptions {
    std::string baseUrl;
    double maxSeconds = 10;
    // The host's scripted answers to alerts, a JSON array such as
    // [{"title": "오류", "tag": 0, "button": "done"}].
    std::string scenario = "[]";
    // More members of the config object, e.g. "\"androidInit\": false".
    std::string extraConfig;
    // The probe ends the run a few frames after a layer with this tag shows.
    std::optional<int> finishOnLayerTag;
    bool screenshot = true;
};

struct AppRun {
    bool started = false;  // the launcher could be spawned
    bool finished = false; // it ended by itself within the outer bound
    int exitCode = -1;
    std::vector<Json::Value> calls; // the host's call log, one object a line
    Json::Value initial; // the screen before the first frame, as the host starts it; null if missing
    std::vector<Json::Value> states; // the probe's screen states from the first frame on, in frame order
    Json::Value end;                 // the probe's last line ({"end": true, "frames"}), null if missing
    std::string output;              // the launcher's stderr and stdout
    bool screenshotIsPng = false;

    // The calls to the host (direction "out") and from it ("in"), by method name, in order.
    std::vector<std::string> methods(const char* direction = nullptr) const;
    int count(const std::string& method) const;
    // The distinct loading-bar values in the order they showed, the one before the start first.
    std::vector<int> percentages() const;
    // The first state with a layer of this tag, or null.
    const Json::Value* firstWithLayer(int tag) const;
};

AppRun runApp(const AppRunOptions& options);

} // namespace sorvane::test
