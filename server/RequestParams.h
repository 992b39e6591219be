#pragma once

#include "FormBody.h"

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::server {

// A reply and, for bad input, the reason logged with it.
struct Reply {
    Json::Value body;
    int status = 200;
    std::string problem;
};

Json::Value resultOnly(int code);
Reply success(Json::Value body);
Reply failure(int code, std::string problem, int status = 200);

// Outside input in a log line: printable ASCII only, and short.
std::string printable(std::string_view text);

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), 1 to 256
// bytes, no control characters: what the store and other readers of it can hold as text.
bool isUsableText(std::string_view text);

// Decimal with an optional minus sign, at most 18 digits.
std::optional<long long> parseDecimal(std::string_view text);

// A required parameter; on failure `reply` holds the answer.
const std::string* requireParam(const FormParams& params, const char* name, Reply* reply);
// A required parameter encoded with the shared alphabet exactly as the app encodes it (no
// characters outside the alphabet, nothing after the padding), decoded to a usable text.
std::optional<std::string> requireEncoded(const FormParams& params, const char* name, Reply* reply);
// An optional one of those: true with `value` unset when absent, true with it set when it decodes,
// false (with `reply`) when it is there and does not.
bool optionalEncoded(const FormParams& params, const char* name, std::optional<std::string>* value,
                     Reply* reply);
// A required parameter sent as it is, a usable text.
std::optional<std::string> requirePlainText(const FormParams& params, const char* name, Reply* reply);

} // namespace sorvane::server
