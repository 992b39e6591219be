/*
 * Loads a config file into ServerConfig, collects its complaints and, if there are none, reads out
 * the server address and member id, then resets ServerConfig so that the checked values do not
 * linger.
 */
#include "ConfigCheck.h"

#include "net/ServerConfig.h"

#include <filesystem>

ConfigCheck checkConfigFile(const std::string& path) {
    ConfigCheck check;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        check.problems.push_back("config file " + path + " is a folder, not a file");
        return check;
    }
    const ServerConfig::Status status = ServerConfig::load(path);
    // A problem that already mentions the path is not prefixed with it again.
    for (const std::string& problem : status.errors)
        check.problems.push_back(
            problem.find(path) == std::string::npos ? "config file " + path + ": " + problem : problem);
    ServerConfig::UrlParts base;
    if (check.ok() && ServerConfig::parseBaseUrl(ServerConfig::baseUrl(), &base)) {
        check.host = base.host;
        check.port = base.port;
        check.path = base.path;
        check.memberId = ServerConfig::stringValue("memberId");
    }
    ServerConfig::resetToDefaults();
    return check;
}
