/*
 * Parses a form body in one pass into a name-to-value map and gives up at the first malformed
 * pair.
 */
#include "FormBody.h"

namespace sorvane::server {

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::optional<FormParams> parseFormBody(std::string_view body) {
    FormParams params;
    if (body.empty())
        return params;
    size_t start = 0;
    while (true) {
        const size_t end = body.find('&', start);
        const std::string_view pair = body.substr(start, end == std::string_view::npos ? end : end - start);
        // "a=1&b=x=y" gives a the value "1" and b "x=y". A trailing "&" leaves an empty last pair,
        // which is refused here.
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        const std::string_view name = pair.substr(0, equals);
        for (char c : name)
            if (!isNameChar(c))
                return std::nullopt;
        // emplace() does not overwrite, so a false second member means a repeated name.
        if (!params.emplace(std::string(name), std::string(pair.substr(equals + 1))).second)
            return std::nullopt;
        if (end == std::string_view::npos)
            return params;
        start = end + 1;
    }
}

} // namespace sorvane::server
