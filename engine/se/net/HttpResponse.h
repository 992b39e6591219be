#pragma once

#include "se/base/Ref.h"
#include "se/base/RefPtr.h"
#include "se/net/HttpRequest.h"

#include <string>
#include <vector>

namespace se {

// The outcome of one exchange, handed to the request's callback on the main thread.
// The setters are public so that tests can build a response by hand.
class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request) : m_request(request) {}

    HttpRequest* getHttpRequest() const { return m_request.get(); }

    // The transfer completed and the status is 2xx.
    bool isSucceed() const { return m_succeed; }
    void setSucceed(bool succeed) { m_succeed = succeed; }

    // 0 when no HTTP status was received.
    long getResponseCode() const { return m_code; }
    void setResponseCode(long code) { m_code = code; }

    // The body as received, embedded zero bytes included. The client leaves room for one byte
    // more than a body it received, so a reader can terminate it in place without a copy.
    std::vector<char>* getResponseData() { return &m_data; }
    void setResponseData(std::vector<char> data) { m_data = std::move(data); }

    // The reply was longer than the request's limit (the transfer was cut there).
    bool isTooLarge() const { return m_tooLarge; }
    void setTooLarge(bool tooLarge) { m_tooLarge = tooLarge; }

    // Why the exchange failed; empty on success.
    const std::string& getErrorBuffer() const { return m_error; }
    void setErrorBuffer(std::string error) { m_error = std::move(error); }

private:
    RefPtr<HttpRequest> m_request;
    bool m_succeed = false;
    bool m_tooLarge = false;
    long m_code = 0;
    std::vector<char> m_data;
    std::string m_error;
};

} // namespace se
