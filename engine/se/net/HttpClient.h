#pragma once

#include "se/net/HttpRequest.h"
#include "se/net/HttpResponse.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace se {

class Engine;
template <typename T> struct EngineTeardown;

// What an exchange brought, as the client hands it to the request's callback.
struct HttpExchange {
    bool succeed = false;
    bool tooLarge = false;
    long code = 0;
    std::vector<char> body;
    std::string error;
};

// Sees every request as it is sent and every reply as it reaches the main thread (a session
// recording), or answers requests itself instead of the network (its replay). Main thread; `key`
// is the key of the reply's function on the main-thread queue.
class HttpTap {
public:
    virtual void sent(const std::string& key, const HttpRequest& request) = 0;
    virtual void replied(const std::string& key, const HttpRequest& request, const HttpExchange& reply) = 0;
    // True: `reply` is the reply and nothing goes out; it is posted to the main thread at once.
    virtual bool answer(const std::string& key, const HttpRequest& request, HttpExchange& reply) = 0;

protected:
    ~HttpTap() = default;
};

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

    // Main thread; nullptr removes it. Not owned.
    void setTap(HttpTap* tap);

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
