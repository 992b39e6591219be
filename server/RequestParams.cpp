/*
 * Takes named values out of a parsed form and gives back either a checked value or a filled
 * failure reply. The require functions look the name up first, then decode or check the text, and
 * stop at the first step that fails, so a reply describes one problem. From them an empty result
 * means the reply is already written; on success the reply is left untouched. Encoded and plain
 * texts end in the same byte-level check.
 */
#include "RequestParams.h"

#include "ResultCodes.h"
#include "net/QKBase64.h"

#include <cstdio>

namespace sorvane::server {

namespace {

constexpr size_t kMaxParameterLength = 1024;
constexpr size_t kMaxTextLength = 256;

// The length of the UTF-8 sequence at `at`, or 0 when it is not a well-formed one.
size_t utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller must pass an `at` inside the text, since the lead byte is read without a bounds
    // check.
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms; a stray
    // continuation byte, 0x80 to 0xBF, also falls through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // Has to come before the continuation bytes are read: a text ending in a lone 0xE2 needs three
    // bytes and stops here.
    if (at + length > text.size())
        return 0;
    // Only the second byte has a narrowed range. E0 80 80 fails because 0x80 is below 0xA0, while
    // E0 A0 80 passes with length 3.
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

} // namespace

Json::Value resultOnly(int code) {
    Json::Value body(Json::objectValue);
    body["result"] = code;
    return body;
}

Reply success(Json::Value body) {
    return Reply{std::move(body), 200, {}};
}

// The body carries just the code; the problem text travels beside it and never reaches the JSON.
Reply failure(int code, std::string problem, int status) {
    return Reply{resultOnly(code), status, std::move(problem)};
}

std::string printable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 64)) {
        // Without the unsigned cast a negative char would be widened with its sign and print as
        // eight hex digits instead of two.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    // Tests the input length, not the output's, which escapes can stretch to 256 characters before
    // the dots.
    if (text.size() > 64)
        out += "...";
    return out;
}

bool isUsableText(std::string_view text) {
    if (text.empty() || text.size() > kMaxTextLength)
        return false;
    // Steps by whole sequences, so the control character test sees lead bytes only; continuation
    // bytes are checked by utf8SequenceLength.
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        const size_t length = utf8SequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::optional<long long> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Also refuses a lone "-", which is empty by now. Eighteen nines stay below the long long
    // limit of about 9.22e18, so the loop cannot overflow; leading zeros count towards the 18.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The pointer refers to the string inside `params`, so it is good only while that entry exists. An
// empty value is answered like an absent one.
const std::string* requireParam(const FormParams& params, const char* name, Reply* reply) {
    const auto it = params.find(name);
    if (it == params.end() || it->second.empty()) {
        *reply = failure(kResultMissingParameter, std::string("missing ") + name);
        return nullptr;
    }
    if (it->second.size() > kMaxParameterLength) {
        *reply = failure(kResultUndecodableParameter, std::string(name) + " is too long");
        return nullptr;
    }
    return &it->second;
}

namespace {

// Whether `raw` is the one text the app's encoder makes of `decoded`. The app's decoder skips
// characters outside the alphabet, ignores what follows "=", drops a group cut short without
// padding and the bits the last character carries beyond the data, so without this check many
// texts would decode to one value and name one member.
bool isEncoderSpelling(const std::string& raw, const std::string& decoded) {
    // Four characters per started group of three bytes, plus one for the terminating zero: 4 bytes
    // give 6 / 3 * 4 + 1 = 9.
    std::string again((decoded.size() + 2) / 3 * 4 + 1, '\0');
    QKBase64::getInstance()->Base64Encode(reinterpret_cast<const unsigned char*>(decoded.data()),
                                          static_cast<unsigned>(decoded.size()), again.data());
    again.pop_back(); // the terminating zero
    return again == raw;
}

std::optional<std::string> decodeParam(const char* name, const std::string* raw, Reply* reply) {
    // Decoding never yields more bytes than it reads, so the raw length is room enough; the string
    // is then cut to what was written.
    std::string decoded(raw->size(), '\0');
    unsigned int written = 0;
    const int errors = QKBase64::getInstance()->_base64Decode(
        reinterpret_cast<const unsigned char*>(raw->data()), static_cast<unsigned>(raw->size()),
        reinterpret_cast<unsigned char*>(decoded.data()), &written);
    decoded.resize(written);
    // The decoder's own error count comes first, then the exact spelling, then the text itself.
    // All three failures share one code, and the raw value is logged through printable.
    if (errors != 0 || !isEncoderSpelling(*raw, decoded) || !isUsableText(decoded)) {
        *reply = failure(kResultUndecodableParameter,
                         std::string(name) + " \"" + printable(*raw) + "\" does not decode");
        return std::nullopt;
    }
    return decoded;
}

} // namespace

std::optional<std::string> requireEncoded(const FormParams& params, const char* name, Reply* reply) {
    const std::string* raw = requireParam(params, name, reply);
    if (!raw)
        return std::nullopt;
    return decodeParam(name, raw, reply);
}

// Unlike requireParam, this tells absent from empty: a parameter that is present but empty goes to
// decodeParam, decodes to no usable text and fails.
bool optionalEncoded(const FormParams& params, const char* name, std::optional<std::string>* value,
                     Reply* reply) {
    const auto it = params.find(name);
    // Cleared before the lookup, so an absent parameter cannot leave a value from an earlier call
    // behind.
    value->reset();
    if (it == params.end())
        return true;
    *value = decodeParam(name, &it->second, reply);
    return value->has_value();
}

std::optional<std::string> requirePlainText(const FormParams& params, const char* name, Reply* reply) {
    const std::string* raw = requireParam(params, name, reply);
    if (!raw)
        return std::nullopt;
    // The 256 byte limit applies here too, so it is tighter than the 1024 bytes requireParam lets
    // through.
    if (!isUsableText(*raw)) {
        *reply = failure(kResultUndecodableParameter, std::string(name) + " is not a usable text");
        return std::nullopt;
    }
    return *raw;
}

} // namespace sorvane::server
