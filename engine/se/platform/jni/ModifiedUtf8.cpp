/*
 * Converts text between standard UTF-8, the VM's modified UTF-8 and UTF-16. The two converters
 * that read bytes take their input apart with decodeOne, one code point at a time, and the output
 * is built with appendUtf8. The surrogate tests isHigh and isLow decide where two halves join into
 * one code point. Malformed input comes out as U+FFFD and the conversion goes on after it, so the
 * functions report no errors.
 */
#include "se/platform/jni/ModifiedUtf8.h"

namespace se {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i] and advances i. With allowSurrogates, a 3-byte form of
// U+D800..U+DFFF is accepted as it stands (modified UTF-8); otherwise it is malformed.
char32_t decodeOne(std::string_view s, size_t& i, bool allowSurrogates, bool allowTwoByteNul) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    size_t k = 1;
    for (; k < len; ++k) {
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (k < len) {
        // The byte that broke the sequence stays unread: for E2 82 41 the loop stops at k = 2, i
        // moves past E2 82, and the next call returns 41 as a letter of its own.
        i += k; // the bytes consumed so far form one malformed sequence
        return kReplacement;
    }
    i += len;
    if (len == 2 && cp == 0 && allowTwoByteNul)
        return 0;
    // min refuses overlong forms: C1 81 decodes to 0x41, below the 0x80 where two-byte forms
    // start, so it becomes U+FFFD. Four bytes can hold values up to 0x1FFFFF, hence the upper
    // bound.
    if (cp < min || cp > 0x10FFFF)
        return kReplacement;
    if (cp >= 0xD800 && cp <= 0xDFFF && !allowSurrogates)
        return kReplacement;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHigh(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string utf8ToModifiedUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 4);
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = decodeOne(utf8, i, false, false);
        if (cp == 0) {
            out += "\xC0\x80";
        } else if (cp >= 0x10000) {
            // U+1F600 gives v = 0xF600, so the halves are D83D and DE00, and appendUtf8 writes
            // three bytes for each.
            const char32_t v = cp - 0x10000;
            appendUtf8(out, 0xD800 + (v >> 10));
            appendUtf8(out, 0xDC00 + (v & 0x3FF));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

std::string modifiedUtf8ToUtf8(std::string_view modified) {
    std::string out;
    out.reserve(modified.size());
    size_t i = 0;
    while (i < modified.size()) {
        char32_t cp = decodeOne(modified, i, true, true);
        if (isHigh(cp)) {
            // Looks ahead with a copy of the position: i moves to j only when a low half follows,
            // so whatever else was read there is decoded again by the next pass.
            size_t j = i;
            const char32_t low = j < modified.size() ? decodeOne(modified, j, true, true) : 0;
            if (isLow(low)) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i = j;
            } else {
                cp = kReplacement;
            }
        } else if (isLow(cp)) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string utf16ToUtf8(const uint16_t* units, size_t count) {
    std::string out;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        char32_t cp = units[i];
        if (isHigh(cp) && i + 1 < count && isLow(units[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (isHigh(cp) || isLow(cp)) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace se
