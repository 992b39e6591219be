#pragma once

#include "Catalogue.h"
#include "FaultInjector.h"
#include "http/HttpServer.h"
#include "store/MemberStore.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

namespace sorvane::server {

// The eight endpoints below `pathPrefix`, the files endpoint and, when enabled, the control
// endpoint, served over HttpServer. Requests run on its network threads; those that need the
// store are answered from the store's threads once it has their result.
class ContentServer : private HttpService {
public:
    struct Settings {
        std::string pathPrefix = "/"; // the path of the base URL
        std::string publicHost;       // host for the URLs in replies; empty: the bound address
        std::string imagesDir;
        bool control = false;
        std::string requestLog; // a file for one JSON line per request; empty: none
        HttpLimits limits;
    };

    ContentServer(Settings settings, MemberStore& store, const Catalogue& catalogue);
    ~ContentServer() override;

    // Binds to `host`:`port` (0: any free port); the bound port, or -1 with `error` set.
    int bind(const std::string& host, int port, std::string* error);
    // Serves until stop(), then waits for the store's answers still due; false if serving could
    // not start.
    bool run();
    // Safe from any thread.
    void stop();

    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

private:
    struct Handlers;

    void handle(HttpRequest request, HttpRespond respond) override;
    HttpResponse refuse(int status, const std::string& reason, const std::string& peer) override;
    void logRequest(const std::string& method, const std::string& path, const HttpResponse& response);
    void storeCallStarted();
    void storeCallEnded();

    Settings m_settings;
    MemberStore& m_store;
    const Catalogue& m_catalogue;
    FaultInjector m_faults;
    std::string m_filesBaseUrl;
    std::mutex m_requestLogMutex;
    std::ofstream m_requestLog;

    std::mutex m_pendingMutex;
    std::condition_variable m_pendingDone;
    int m_pending = 0; // store calls whose answer has not been handed back yet

    HttpServer m_http; // last: it goes first, with every connection
};

} // namespace sorvane::server
