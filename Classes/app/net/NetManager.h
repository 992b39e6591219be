#pragma once

#include <cstddef>
#include <memory>

namespace se {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace se

// Receiver of one exchange with the content server.
class NetManagerDelegate {
public:
    virtual void onSuccess(const char* text) = 0;
    virtual void onFail() = 0;

protected:
    ~NetManagerDelegate() = default;
};

// Sends one form-style POST to the content server and hands the reply text, or a failure,
// to its delegate on the main thread.
class NetManager {
public:
    // Body and full URL are each built in a buffer of this size (at most 1023 characters).
    static constexpr int BufferSize = 1024;
    // A reply is JSON text: far below this even with a 100,000-entry list. A longer one is cut
    // off while it arrives and fails like no reply.
    static constexpr size_t kMaxReplyBytes = 4u << 20;

    NetManager();
    ~NetManager();
    NetManager(const NetManager&) = delete;
    NetManager& operator=(const NetManager&) = delete;

    // Variable part: name, value, name, value, ..., ended by a null pointer.
    void execute(const char* path, ...);
    void httpPost(const char* url, const char* body);
    void httpPost(const char* url);
    void onHttpRequestCompleted(se::HttpClient* client, se::HttpResponse* response);
    void stopResponseCallBack();

    NetManagerDelegate* delegate;
    se::HttpRequest* request;

private:
    // Replies hold this weakly: with two requests in flight only the newer one can be
    // detached, so the older one checks that its transport still exists.
    std::shared_ptr<NetManager*> m_alive;
};
