/*
 * Decodes UTF-8 in one forward pass: the lead byte fixes the sequence length, its payload bits and
 * the smallest code that length may carry, and the result is checked before it is accepted.
 */
#include "se/text/Utf8.h"

namespace se {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

std::vector<DecodedChar> decodeUtf8(std::string_view text) {
    std::vector<DecodedChar> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (c < 0x80) {
            length = 1;
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
            minimum = 0x10000;
        }
        // A stray continuation byte or a lead byte from 0xF8 up leaves length at 0; a sequence cut
        // off by the end of the text fails here too, before the loop could read past it.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = isContinuation(next);
            // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back({kReplacement, i});
            // Skipping a single byte lets a good character right after a broken lead byte still
            // decode.
            ++i;
            continue;
        }
        out.push_back({code, i});
        i += length;
    }
    return out;
}

} // namespace se
