#pragma once

// The built sorvane-server as a child process on a free loopback port with a fresh data folder,
// for tests, benchmarks and the tour. Every wait is bounded; the destructor stops the server
// and removes the folder.

#include "ChildProcess.h"
#include "TempDir.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {

class ReferenceServer {
public:
    struct Options {
        int startCoins = 300;
        bool control = true;    // the fault-injection endpoint
        std::string seedPath;   // empty: the server's own seed
        std::string configPath; // empty: the server reads SORVANE_CONFIG, as the app does
        std::vector<std::string> extraArgs;
    };

    struct Reply {
        int status = 0; // 0: no usable reply (connection failed, dropped, timed out)
        std::string body;
    };

    ReferenceServer();
    explicit ReferenceServer(Options options);
    ~ReferenceServer();

    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    // False when the server did not come up; error() then says why (with its stderr).
    bool running() const { return m_server.has_value(); }
    const std::string& error() const { return m_error; }

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT/"
    std::string baseUrl() const;
    const std::string& dataDir() const { return m_dataDir; }
    // What the server wrote to stderr so far (start-up line, one line per refused request).
    std::string log() const;

    // Arms a fault for the next `count` requests to `path` (below the base URL); mode is
    // "drop", "http500" or "result". True when the server accepted it.
    bool failNext(const std::string& path, const std::string& mode, int result = 0, int count = 1);
    bool reset();

    // A POST of `body`, sent as the app sends it, to `path` below the base URL (or, with a
    // leading "/", to that absolute path); a GET of `path`.
    Reply post(const std::string& path, const std::string& body) const;
    Reply get(const std::string& path) const;

    // Stops the server (SIGTERM, then SIGKILL after 5 s) and waits for it; the data stays.
    void stop();
    // The exit code of the last stopped server: 0 for a clean stop, -1 when it had to be killed
    // or ended by a signal. A sanitizer report in the server makes it non-zero.
    int lastExitStatus() const { return m_exitStatus; }
    // Stops it and starts it again on the same data folder and, if possible, the same port.
    bool restart();
    // SIGKILL at once, as a crash would end it, and reaped; the data stays.
    void kill();
    // The server's process id, 0 when it does not run (for reading its memory use).
    int pid() const;

private:
    bool start(int port);
    std::string pathUrl(const std::string& path) const;

    Options m_options;
    TempDir m_workDir;
    std::string m_dataDir;
    std::optional<ChildProcess> m_server;
    int m_port = 0;
    int m_exitStatus = -1;
    std::string m_error;
};

} // namespace sorvane::test
