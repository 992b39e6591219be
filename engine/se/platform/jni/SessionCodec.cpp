/*
 * Turns a session's bytes, hashes and pictures into forms that can be stored and read back. Base64
 * and hex make text, while pictures go into one binary file as a chain of XOR differences.
 * appendPicture and readPicture mirror each other, so a reader must rebuild the pictures in
 * recorded order, passing each result as the next call's previous. The functions hold no state of
 * their own; buffers worth reusing come in through the caller's scratch.
 */
#include "se/platform/jni/SessionCodec.h"

#include "se/image/Image.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace se::session {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one base64 character to its 6-bit value, the inverse of kAlphabet; -1 marks anything else,
// including '=', which fromBase64 handles itself.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

// Packs three bytes into 24 bits and emits them as four 6-bit indexes; a tail of one or two bytes
// is padded with '='. The single byte 'M' (77) gives indexes 19 and 16, so "TQ==".
std::string toBase64(const char* data, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (size - i == 1) {
        const uint32_t v = uint32_t{p[i]} << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (size - i == 2) {
        const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Empty text decodes to no bytes and succeeds. On false, out may already hold the groups decoded
// before the bad one.
bool fromBase64(const std::string& text, std::vector<char>& out) {
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            // Padding counts only in the last two places of the final group; elsewhere '=' falls
            // through to sextet and is refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            // Once a '=' was seen, no other character may follow, so "TQ=A" fails.
            if (pad > 0 || (v[k] = sextet(c)) < 0)
                return false;
        }
        const uint32_t n =
            (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        out.push_back(static_cast<char>((n >> 16) & 255));
        // Each '=' drops one byte: "TQ==" has pad 2 and yields only 'M'.
        if (pad < 2)
            out.push_back(static_cast<char>((n >> 8) & 255));
        if (pad < 1)
            out.push_back(static_cast<char>(n & 255));
    }
    return true;
}

std::string toHex(uint64_t value) {
    // Sixteen digits and the terminating zero; 255 becomes 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

uint64_t hashBytes(const char* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        // The unsigned cast keeps bytes of 128 and up from sign-extending into the high bits where
        // char is signed.
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// A record: the frame (u32), the picture's byte count (u32), the deflated size (u32), then the
// deflated XOR of the picture with the one before (a picture of another size: with zeros).
bool appendPicture(const std::string& path, unsigned long frame, const std::vector<uint8_t>& previous,
                   const std::vector<uint8_t>& current, size_t& fileBytes, PictureScratch& scratch) {
    std::vector<uint8_t>& delta = scratch.delta;
    delta.resize(current.size());
    if (previous.size() == current.size()) {
        for (size_t i = 0; i < current.size(); ++i)
            delta[i] = current[i] ^ previous[i];
    } else {
        std::copy(current.begin(), current.end(), delta.begin());
    }
    // Goes in as the buffer's capacity and comes back from compress2 as the bytes really used,
    // which the header and the write rely on.
    uLongf packed = compressBound(static_cast<uLong>(delta.size()));
    std::vector<uint8_t>& out = scratch.packed;
    out.resize(packed);
    if (compress2(out.data(), &packed, delta.data(), static_cast<uLong>(delta.size()), 1) != Z_OK)
        return false;
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return false;
    const uint32_t head[3] = {static_cast<uint32_t>(frame), static_cast<uint32_t>(current.size()),
                              static_cast<uint32_t>(packed)};
    const bool ok =
        std::fwrite(head, sizeof head, 1, f) == 1 && std::fwrite(out.data(), 1, packed, f) == packed;
    std::fclose(f);
    fileBytes += sizeof head + packed;
    return ok;
}

bool readPicture(const std::string& path, unsigned long frame, const std::vector<uint8_t>& previous,
                 std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    uint32_t head[3];
    while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
        // Records are found by scanning from the start; the deflated size in the header tells how
        // far to skip to the next one.
        if (head[0] != frame) {
            in.seekg(head[2], std::ios::cur);
            continue;
        }
        std::vector<uint8_t> packed(head[2]);
        if (!in.read(reinterpret_cast<char*>(packed.data()), static_cast<std::streamsize>(packed.size())))
            return false;
        out.assign(head[1], 0);
        uLongf size = head[1];
        if (uncompress(out.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
            size != head[1])
            return false;
        // Same size test as in appendPicture: with unequal sizes the record holds the plain
        // picture, so nothing is XORed.
        if (previous.size() == out.size())
            for (size_t i = 0; i < out.size(); ++i)
                out[i] ^= previous[i];
        return true;
    }
    return false;
}

bool writePicture(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
    // Widening before multiplying keeps large dimensions from overflowing int.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return false;
    return Image::saveBottomUpToFile(rgba.data(), width, height, path);
}

std::vector<uint8_t> differencePicture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                       size_t& differing) {
    differing = 0;
    std::vector<uint8_t> out(a.size());
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        // Pixels beyond the end of b count as differing; the length check comes first so b is not
        // read past its end.
        const bool same = i + 4 <= b.size() && std::memcmp(&a[i], &b[i], 4) == 0;
        if (same) {
            // A quarter of the brightness, so 200 becomes 50 and the red stands out.
            for (size_t k = 0; k < 3; ++k)
                out[i + k] = static_cast<uint8_t>(a[i + k] / 4);
        } else {
            ++differing;
            out[i] = 255;
            out[i + 1] = 0;
            out[i + 2] = 0;
        }
        out[i + 3] = 255;
    }
    return out;
}

} // namespace se::session
