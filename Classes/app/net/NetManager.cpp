#include "app/net/NetManager.h"

#include "protocol/ServerConfig.h"
#include "se/net/HttpClient.h"
#include "se/net/HttpRequest.h"
#include "se/net/HttpResponse.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Appends text to a zero-filled buffer; false when it would not fit with its terminator.
bool appendBounded(char* buffer, size_t& length, const char* text) {
    const size_t add = std::strlen(text);
    if (length + add >= static_cast<size_t>(NetManager::BufferSize))
        return false;
    std::memcpy(buffer + length, text, add); // NOLINT(bugprone-not-null-terminated-result): zero-filled
    length += add;
    return true;
}

} // namespace

NetManager::NetManager()
    : delegate(nullptr), request(nullptr), m_alive(std::make_shared<NetManager*>(this)) {}

NetManager::~NetManager() {
    // A late reply must never reach a destroyed transport.
    stopResponseCallBack();
}

void NetManager::execute(const char* path, ...) {
    try {
        char body[BufferSize];
        std::memset(body, 0, sizeof body);
        size_t bodyLength = 0;
        bool fits = true;

        va_list args;
        va_start(args, path);
        for (int count = 0;; ++count) {
            const char* arg = va_arg(args, const char*);
            if (!arg)
                break;
            if (count % 2 == 0) {
                if (count > 0)
                    fits = fits && appendBounded(body, bodyLength, "&");
                fits = fits && appendBounded(body, bodyLength, arg);
                fits = fits && appendBounded(body, bodyLength, "=");
            } else {
                fits = fits && appendBounded(body, bodyLength, arg);
            }
        }
        va_end(args);

        char url[BufferSize];
        std::memset(url, 0, sizeof url);
        size_t urlLength = 0;
        fits = fits && appendBounded(url, urlLength, ServerConfig::baseUrl().c_str());
        fits = fits && appendBounded(url, urlLength, path ? path : "");

        // Too long for the buffers: nothing is sent and the caller hears of a failure.
        if (!fits) {
            if (delegate)
                delegate->onFail();
            return;
        }
        httpPost(url, body);
    } catch (...) {
        if (delegate)
            delegate->onFail();
    }
}

void NetManager::httpPost(const char* url, const char* body) {
    se::RefPtr<se::HttpRequest> req = se::makeRef<se::HttpRequest>();
    request = req.get(); // the client holds it while it is in flight
    req->setUrl(url);
    req->setRequestType(se::HttpRequest::Type::POST);
    req->setHeaders({"Content-Type: application/x-www-form-urlencoded; charset=utf-8"});
    req->setMaxResponseBytes(kMaxReplyBytes);
    std::weak_ptr<NetManager*> alive = m_alive;
    req->setResponseCallback([alive](se::HttpClient* client, se::HttpResponse* response) {
        if (auto self = alive.lock())
            (*self)->onHttpRequestCompleted(client, response);
    });
    if (body)
        req->setRequestData(body, std::strlen(body));
    se::HttpClient::getInstance()->sendImmediate(req.get());
}

void NetManager::httpPost(const char* url) {
    httpPost(url, nullptr);
}

void NetManager::onHttpRequestCompleted(se::HttpClient* /*client*/, se::HttpResponse* response) {
    request = nullptr;
    try {
        if (!response || !response->isSucceed()) {
            if (delegate)
                delegate->onFail();
            return;
        }
        // The text is made in the reply's own buffer: zero bytes drop out (the text goes on
        // with the next byte) and a terminator goes into the room the client left for it.
        std::vector<char>& text = *response->getResponseData();
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        text.push_back('\0');
        if (delegate)
            delegate->onSuccess(text.data());
    } catch (...) {
        if (delegate)
            delegate->onFail();
    }
}

void NetManager::stopResponseCallBack() {
    if (request) {
        request->setResponseCallback(nullptr);
        request = nullptr;
    }
}
