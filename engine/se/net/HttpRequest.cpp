/*
 * Copies in a request's body; a null pointer gives empty data, flagged as present.
 */
#include "se/net/HttpRequest.h"

namespace se {

void HttpRequest::setRequestData(const char* data, size_t len) {
    m_data.assign(data, data + (data ? len : 0));
    m_hasData = true;
}

void HttpRequest::clearRequestData() {
    m_data.clear();
    m_hasData = false;
}

} // namespace se
