#pragma once

#include "Catalogue.h"
#include "FaultInjector.h"
#include "MemberStore.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace sorvane::server {

// The HTTP side: the eight endpoints below `pathPrefix`, the files endpoint and, when enabled,
// the control endpoint. Handlers run on httplib's worker threads.
class ContentServer {
public:
    struct Settings {
        std::string pathPrefix = "/"; // the path of the base URL
        std::string publicHost;       // host for the URLs in replies; empty: the bound address
        std::string imagesDir;
        bool control = false;
        std::string requestLog; // a file for one JSON line per request; empty: none
    };

    ContentServer(Settings settings, MemberStore& store, const Catalogue& catalogue);
    ~ContentServer();

    // Binds to `host`:`port` (0: any free port); the bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false if serving could not start.
    bool run();
    // Safe from any thread.
    void stop();

    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

private:
    struct Handlers;
    void installRoutes();

    Settings m_settings;
    MemberStore& m_store;
    const Catalogue& m_catalogue;
    FaultInjector m_faults;
    std::unique_ptr<httplib::Server> m_http;
    std::string m_filesBaseUrl;
    std::mutex m_requestLogMutex;
    std::ofstream m_requestLog;
};

} // namespace sorvane::server
