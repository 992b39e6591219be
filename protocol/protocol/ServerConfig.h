#pragma once

#include <string>
#include <string_view>
#include <vector>

// The app's JSON config file, shared by the launcher, the Java host, the native core and the
// content server. This class reads the two keys the content conversation depends on:
// "baseUrl" and "base64Alphabet" (applied to QKBase64); other keys are read by their owners,
// here only through stringValue(). Load once at start-up, before other threads use the values.
class ServerConfig {
public:
    static constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:18080/";
    static constexpr const char* kEnvironmentVariable = "SORVANE_CONFIG";

    // A problem found while loading; the value concerned keeps its default.
    struct Status {
        std::vector<std::string> errors;
        bool ok() const { return errors.empty(); }
        std::string message() const;
    };

    struct UrlParts {
        std::string host;
        int port = 0;
        std::string path; // starts and ends with "/"
    };

    // Resets every value to its default, then applies the valid values of the file.
    static Status load(const std::string& path);
    // load() of the file named by SORVANE_CONFIG; the defaults when it is unset or empty.
    static Status loadFromEnvironment();
    static void resetToDefaults();

    static std::string baseUrl();
    // A plain-HTTP URL with a host, an explicit port (1-65535) and a path ending in "/".
    static bool parseBaseUrl(std::string_view url, UrlParts* parts);
    static bool setBaseUrl(std::string_view url);

    // A top-level string member of the last file loaded, or `fallback`.
    static std::string stringValue(const std::string& key, const std::string& fallback = "");
};
