#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace sorvane::server {

// What one client may cost the server. Every bound holds however the client frames or paces
// its bytes; a connection past a bound is answered (where a reply still makes sense) and closed.
struct HttpLimits {
    size_t maxHeaderBytes = 8 * 1024; // request line and every header line together
    size_t maxBodyBytes = 16 * 1024;  // with a Content-Length or chunked
    size_t maxConnections = 4096;
    size_t maxConnectionsPerAddress = 256;
    std::chrono::milliseconds idleTimeout{5000};     // a kept-alive connection waiting for its next request
    std::chrono::milliseconds requestTimeout{10000}; // first byte of a request to its last, however paced
    std::chrono::milliseconds writeTimeout{10000};   // one reply to a client that does not read
    // Network threads, each serving its own share of the connections; 0: one per core, 2 to 4.
    int threads = 0;
};

struct HttpRequest {
    std::string method;
    std::string path; // the target without its query
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    bool drop = false; // promise a body, send none and close (a fault for tests)
};

// Called exactly once per request, from any thread; replies leave in the order requests came.
using HttpRespond = std::function<void(HttpResponse)>;

class HttpService {
public:
    virtual ~HttpService() = default;
    // Runs on a network thread: must not block; answers through `respond`, now or later.
    virtual void handle(HttpRequest request, HttpRespond respond) = 0;
    // The reply to a request refused before it reached handle(): 400, 408, 411, 413 or 431.
    virtual HttpResponse refuse(int status, const std::string& reason, const std::string& peer) = 0;
};

// An HTTP/1.1 server on Asio and Beast: keep-alive, pipelining, and the limits above.
class HttpServer {
public:
    HttpServer(HttpService& service, HttpLimits limits);
    ~HttpServer();

    // Binds to `host`:`port` (0: any free port); the bound port, or -1 with `error` set.
    int bind(const std::string& host, int port, std::string* error);
    // Serves on the configured threads until stop(); false if nothing was bound.
    bool run();
    // Safe from any thread, also before run().
    void stop();

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sorvane::server
