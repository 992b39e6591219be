// Any bytes: encoding then decoding gives them back, and decoding any text stays within the
// length the encoder would have needed.

#include "protocol/QKBase64.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "base64 broke: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QKBase64* codec = QKBase64::getInstance();
    const auto length = static_cast<unsigned>(size);

    // Round trip of the raw bytes through the buffer forms, sized exactly.
    std::vector<char> encoded(static_cast<size_t>(codec->Base64Encode(data, length, nullptr)) + 1);
    const int encodedLength = codec->Base64Encode(data, length, encoded.data());
    check(encoded[static_cast<size_t>(encodedLength)] == '\0', "encoded text not terminated at its length");
    std::vector<unsigned char> decoded(size + 1);
    const int decodedLength = codec->Base64Decode(reinterpret_cast<const unsigned char*>(encoded.data()),
                                                  static_cast<unsigned>(encodedLength), decoded.data());
    check(static_cast<size_t>(decodedLength) == size && std::memcmp(decoded.data(), data, size) == 0,
          "round trip");

    // The same bytes read as text to decode: at most three bytes for every four characters,
    // into a buffer of exactly that size (the sanitizer sees any write beyond it).
    std::vector<unsigned char> out(size / 4 * 3 + 3);
    unsigned written = 0;
    codec->_base64Decode(data, length, out.data(), &written);
    check(written <= out.size(), "decoded more than the text holds");

    // The text forms: a zero-free text that fits comes back whole, any text decodes safely.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    std::string viaText;
    if (codec->tryBase64Encode(text.c_str(), viaText))
        check(codec->Base64Decode(viaText.c_str()) == text, "text round trip");
    else
        check(text.size() > QKBase64::kMaxTextEncodeInput, "refused a text that fits");
    codec->Base64Decode(text.c_str());
    return 0;
}
