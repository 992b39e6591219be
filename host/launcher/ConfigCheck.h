#pragma once

#include <string>
#include <vector>

// The native core's keys of a config file (JSON, baseUrl, base64Alphabet), checked by the
// core's own rules before a VM starts, so that a mistake is refused with its reason instead
// of a default taking its place.
struct ConfigCheck {
    std::vector<std::string> problems; // each names the file and the key
    std::string host, path, memberId;
    int port = 0;
    bool ok() const { return problems.empty(); }
};

ConfigCheck checkConfigFile(const std::string& path);
