#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se::session {

// Standard base64 (RFC 4648, with padding) for the bodies a session keeps inline.
std::string toBase64(const char* data, size_t size);
// False when the text is not base64.
bool fromBase64(const std::string& text, std::vector<char>& out);
std::string toHex(uint64_t value);
// FNV-1a 64 of a byte string (the config's hash in the header).
uint64_t hashBytes(const char* data, size_t size);

// The pictures a recording keeps: each frame that shows a new picture as its difference from the
// one before (XOR, deflated), appended to one file. `scratch` is kept between calls (a picture's
// size twice), so that a recording allocates nothing per frame.
struct PictureScratch {
    std::vector<uint8_t> delta, packed;
};
bool appendPicture(const std::string& path, unsigned long frame, const std::vector<uint8_t>& previous,
                   const std::vector<uint8_t>& current, size_t& fileBytes, PictureScratch& scratch);
// The picture of `frame` rebuilt from the one before it; false when the file holds none for it.
bool readPicture(const std::string& path, unsigned long frame, const std::vector<uint8_t>& previous,
                 std::vector<uint8_t>& out);

// Writes RGBA rows bottom-up (as GL reads them) as a PNG.
bool writePicture(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);
// Red where the two differ (over the recorded picture dimmed), for a difference report.
std::vector<uint8_t> differencePicture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                       size_t& differing);

} // namespace se::session
