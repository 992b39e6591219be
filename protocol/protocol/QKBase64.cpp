/*
 * Turns bytes into base64 text and back through a replaceable table of 64 index characters. The
 * text forms check sizes, then pass a fixed stack buffer to the raw forms, which call the
 * underscore methods. Decoding and its measuring pass share one walk, so the size checked is the
 * size written. The table is process-wide and has no lock, so setAlphabet must run before other
 * threads encode or decode.
 */
#include "protocol/QKBase64.h"

#include <climits>
#include <cstdio>
#include <cstring>

char alphabet[65] = "dE2taIkXj9vTl+fPWg3woDQZBc0SA41nRUsuHLrzbC8O5yxmVKqGYpJi7eNhFM6/";

QKBase64* QKBase64::instance = nullptr;

namespace {

constexpr std::string_view kStandardCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Per thread, so that the content server's handler threads never share them.
thread_local bool t_isIndexChar[256];
thread_local unsigned char t_indexValue[256];

// Inverts alphabet into a lookup from character to index. It runs at the start of each walk, so a
// thread sees the alphabet then in force and no entries of an earlier one.
void rebuildTables() {
    std::memset(t_isIndexChar, 0, sizeof t_isIndexChar);
    std::memset(t_indexValue, 0, sizeof t_indexValue);
    for (unsigned char i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        t_isIndexChar[c] = true;
        t_indexValue[c] = i;
    }
}

struct DecodeWalk {
    unsigned int written = 0;
    // Set when '=' follows a lone character of a group, whose 6 bits cannot make a byte.
    bool incomplete = false;
};

// One walk for decoding and for measuring: with a null `out` it only counts.
DecodeWalk walkDecode(const unsigned char* in, unsigned int length, unsigned char* out) {
    rebuildTables();
    DecodeWalk walk;
    auto put = [&](unsigned long value) {
        if (out)
            out[walk.written] = static_cast<unsigned char>(value & 0xFF);
        ++walk.written;
    };
    unsigned long accumulator = 0;
    int pending = 0;
    bool stoppedAtPad = false;
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned char c = in[i];
        if (c == '=') {
            stoppedAtPad = true;
            break;
        }
        // Line breaks, spaces and other characters outside the alphabet do not count towards a
        // group.
        if (!t_isIndexChar[c])
            continue;
        accumulator += t_indexValue[c];
        if (++pending == 4) {
            put(accumulator >> 16);
            put(accumulator >> 8);
            put(accumulator);
            pending = 0;
            accumulator = 0;
        } else {
            accumulator <<= 6;
        }
    }
    // The shift after each character has already run, so the bits sit 6 places high: two
    // characters give 12 bits in an 18-bit value, and >> 10 leaves the first 8. Three give 18 bits
    // in 24, hence >> 16 and >> 8.
    if (stoppedAtPad) {
        if (pending == 1) {
            walk.incomplete = true;
        } else if (pending == 2) {
            put(accumulator >> 10);
        } else if (pending == 3) {
            put(accumulator >> 16);
            put(accumulator >> 8);
        }
    }
    return walk;
}

} // namespace

QKBase64* QKBase64::getInstance() {
    if (!instance)
        instance = new QKBase64();
    return instance;
}

void QKBase64::releaseInstance() {
    delete instance;
    instance = nullptr;
}

// Length 64, no repeats and only standard characters together mean that each occurs once. That
// also keeps out '=', which ends the data when decoding.
bool QKBase64::isValidAlphabet(std::string_view chars) {
    if (chars.size() != kStandardCharacters.size())
        return false;
    bool seen[256] = {};
    for (char c : chars) {
        const auto byte = static_cast<unsigned char>(c);
        if (seen[byte] || kStandardCharacters.find(c) == std::string_view::npos)
            return false;
        seen[byte] = true;
    }
    return true;
}

bool QKBase64::setAlphabet(std::string_view chars) {
    if (!isValidAlphabet(chars))
        return false;
    std::memcpy(alphabet, chars.data(), 64);
    alphabet[64] = '\0';
    return true;
}

std::string QKBase64::getAlphabet() {
    return std::string(alphabet, 64);
}

std::string QKBase64::Base64Encode(const char* text) {
    std::string encoded;
    tryBase64Encode(text, encoded);
    return encoded;
}

bool QKBase64::tryBase64Encode(const char* text, std::string& out) {
    if (!text) {
        out.clear();
        return true;
    }
    const size_t length = std::strlen(text);
    // 765 bytes make 1020 characters and a terminator; 766 would make 1024 and a terminator, one
    // more than the buffer holds.
    if (length > kMaxTextEncodeInput)
        return false;
    char buffer[kTextBufferSize] = {};
    Base64Encode(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned int>(length), buffer);
    out = buffer;
    return true;
}

std::string QKBase64::Base64Decode(const char* text) {
    if (!text)
        return {};
    const size_t length = std::strlen(text);
    if (length > UINT_MAX)
        return {};
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const auto size = static_cast<unsigned int>(length);
    // The limit of 1023 leaves at least one zero byte of the buffer's initialiser to end the
    // string. A decoded zero byte ends it earlier.
    if (walkDecode(in, size, nullptr).written > kMaxTextDecodeOutput)
        return {};
    unsigned char buffer[kTextBufferSize] = {};
    Base64Decode(in, size, buffer);
    return std::string(reinterpret_cast<const char*>(buffer));
}

// Returns the encoded length without the terminator: 4 bytes give 6 / 3 * 4 = 8. A null out only
// computes this; otherwise out needs room for one character more.
int QKBase64::Base64Encode(const unsigned char* in, unsigned int length, char* out) {
    if (out)
        _base64Encode(in, length, out);
    return static_cast<int>((length + 2) / 3 * 4);
}

int QKBase64::Base64Decode(const unsigned char* in, unsigned int length, unsigned char* out) {
    if (!out)
        return 0;
    unsigned int written = 0;
    if (_base64Decode(in, length, out, &written) != 0) {
        std::printf("Base64Utils: error decoding\n");
        return 0;
    }
    return static_cast<int>(written);
}

void QKBase64::_base64Encode(const unsigned char* in, unsigned int length, char* out) {
    unsigned int i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned long group = (static_cast<unsigned long>(in[i]) << 16) |
                                    (static_cast<unsigned long>(in[i + 1]) << 8) | in[i + 2];
        *out++ = alphabet[(group >> 18) & 0x3F];
        *out++ = alphabet[(group >> 12) & 0x3F];
        *out++ = alphabet[(group >> 6) & 0x3F];
        *out++ = alphabet[group & 0x3F];
    }
    const unsigned int rest = length - i;
    if (rest > 0) {
        // The remaining bytes fill the top of the group: one gives two characters and "==", two
        // give three and "=".
        unsigned long group = static_cast<unsigned long>(in[i]) << 16;
        if (rest == 2)
            group |= static_cast<unsigned long>(in[i + 1]) << 8;
        *out++ = alphabet[(group >> 18) & 0x3F];
        *out++ = alphabet[(group >> 12) & 0x3F];
        *out++ = rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

int QKBase64::_base64Decode(const unsigned char* in, unsigned int length, unsigned char* out,
                            unsigned int* written) {
    const DecodeWalk walk = walkDecode(in, length, out);
    if (written)
        *written = walk.written;
    if (walk.incomplete) {
        std::fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing\n");
        return 1;
    }
    return 0;
}
