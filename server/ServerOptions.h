#pragma once

#include <optional>
#include <string>

namespace sorvane::server {

struct ServerOptions {
    int port = -1; // -1: the port of the configured base URL; 0: any free port
    std::string bind = "127.0.0.1";
    std::string dataDir = "sorvane-data";
    std::string seedPath;   // default: the seed file next to the server's sources
    std::string imagesDir;  // default: "images" beside the seed file
    std::string configPath; // default: the file named by SORVANE_CONFIG, if any
    int startCoins = 300;
    bool control = false;
    std::string requestLog;      // one JSON line per request answered (path, HTTP status, result)
    bool exitWithParent = false; // stop once the process that started the server is gone
    std::string postgres;        // a libpq connection string: PostgreSQL instead of SQLite in dataDir
    int postgresConnections = 16;
    // The limits of the HTTP layer; 0 keeps its default.
    int threads = 0;
    int maxConnections = 0;
    int maxPerAddress = 0;
    int idleTimeoutMs = 0;
    int requestTimeoutMs = 0;
};

// Parses the command line (without the program name); nullopt with `error` set on a bad one.
std::optional<ServerOptions> parseServerOptions(int argc, const char* const* argv, std::string* error);

const char* serverUsage();

} // namespace sorvane::server
