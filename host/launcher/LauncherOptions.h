#pragma once

#include <optional>
#include <string>
#include <vector>

// What `sorvane` is asked to do (see host/README.md for the options).
struct LauncherOptions {
    bool headless = false;
    int width = 720, height = 1280;
    std::string config;
    std::string classPath; // extra entries, before the host's jar
    std::string hostClass = "org.sorvane.app.AppActivity";
    double maxSeconds = 0;
    long maxFrames = 0;
    std::string callLog;
    std::string screenshot;
    bool uncapped = false;
    bool timing = false;
    std::string library;     // libsorvane.so; the build's own when empty
    std::string tour;        // a tour script the host plays
    std::string out;         // the tour's pictures and report
    std::string checkConfig; // only check this config file and print what it names
    std::string record;      // a session file the run is recorded to
    std::string replay;      // a session file replayed headless instead of a run
};

struct ParsedOptions {
    std::optional<LauncherOptions> options; // nullopt with error set, or for --help
    std::string error;
    bool help = false;
};

// hasDisplay decides the default of headless.
ParsedOptions parseLauncherOptions(const std::vector<std::string>& args, bool hasDisplay);
const char* launcherUsage();
