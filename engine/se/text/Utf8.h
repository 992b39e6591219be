#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace se {

struct DecodedChar {
    char32_t code;
    size_t offset; // byte offset of its first unit
};

// Malformed sequences decode as U+FFFD, one per offending byte, so every byte belongs to a character.
std::vector<DecodedChar> decodeUtf8(std::string_view text);

} // namespace se
