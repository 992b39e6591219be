#pragma once

#include "se/base/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace se {

class HttpClient;
class HttpResponse;

// One HTTP exchange to hand to HttpClient::sendImmediate. Configure it on the main thread
// before sending; the client copies what it sends, so later changes affect only the callback.
class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };
    using ResponseCallback = std::function<void(HttpClient*, HttpResponse*)>;
    // A reply body longer than the request's limit fails the request: the transfer is cut as
    // soon as it passes the limit, or before the body when its announced length does. This
    // default suits downloads such as images; callers that expect less set their own.
    static constexpr size_t kDefaultMaxResponseBytes = 16u << 20;

    HttpRequest() = default;

    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& getUrl() const { return m_url; }

    void setRequestType(Type type) { m_type = type; }
    Type getRequestType() const { return m_type; }

    // Whole header lines, e.g. "Content-Type: text/plain".
    void setHeaders(std::vector<std::string> headers) { m_headers = std::move(headers); }
    const std::vector<std::string>& getHeaders() const { return m_headers; }

    // Zero-length data is still data: hasRequestData() tells it from none at all.
    void setRequestData(const char* data, size_t len);
    void clearRequestData();
    bool hasRequestData() const { return m_hasData; }
    const std::vector<char>& getRequestData() const { return m_data; }

    void setMaxResponseBytes(size_t bytes) { m_maxResponseBytes = bytes; }
    size_t getMaxResponseBytes() const { return m_maxResponseBytes; }

    void setTag(std::string tag) { m_tag = std::move(tag); }
    const std::string& getTag() const { return m_tag; }

    // Read on the main thread when the reply is delivered: an empty function detaches the request.
    void setResponseCallback(ResponseCallback callback) { m_callback = std::move(callback); }
    const ResponseCallback& getResponseCallback() const { return m_callback; }

private:
    std::string m_url;
    Type m_type = Type::GET;
    std::vector<std::string> m_headers;
    std::vector<char> m_data;
    bool m_hasData = false;
    size_t m_maxResponseBytes = kDefaultMaxResponseBytes;
    std::string m_tag;
    ResponseCallback m_callback;
};

} // namespace se
