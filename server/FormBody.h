#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::server {

using FormParams = std::map<std::string, std::string, std::less<>>;

// Splits a body the way the app builds it: pairs joined by "&", each split at its first "=".
// Nothing is percent- or plus-decoded, so base64 values arrive exactly as sent. An empty body
// has no pairs; an empty pair, a pair without "=", a bad or repeated name make it malformed.
std::optional<FormParams> parseFormBody(std::string_view body);

} // namespace sorvane::server
