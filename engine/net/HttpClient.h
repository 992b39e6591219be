#pragma once

#include "net/HttpRequest.h"
#include "net/HttpResponse.h"

#include <cstddef>
#include <memory>

namespace se {

class Engine;
template <typename T> struct EngineTeardown;

// Performs requests on one worker thread of its own (libcurl's multi interface) and delivers
// every reply on the main thread through Scheduler::performFunctionInMainThread. At most 16
// exchanges with one host run at once (64 in all); the others wait their turn in the order
// sent. Redirects are not followed; only http and https URLs are accepted. One per engine
// (Engine::http()); its replies go to that engine's main thread.
class HttpClient {
public:
    // The current engine's client.
    static HttpClient* getInstance();
    // Cancels transfers in flight; no callback of this client runs afterwards, and the next
    // getInstance() makes a new client. Main thread.
    static void destroyInstance();

    // Starts the transfer at once. The client retains the request until its reply has been
    // delivered (or dropped, for a detached request). Main thread.
    void sendImmediate(HttpRequest* request);

    // In seconds; they apply to requests sent after the call.
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect() const;
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead() const;

    // Requests sent whose replies have not reached the main thread yet.
    size_t getInFlightCount() const;

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    friend class Engine;
    friend struct EngineTeardown<HttpClient>;
    explicit HttpClient(Engine& engine);
    ~HttpClient();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace se
