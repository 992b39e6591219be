#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace se {

// JNI's NewStringUTF/GetStringUTFChars speak "modified UTF-8": U+0000 is C0 80 and characters
// outside the BMP are two 3-byte surrogates. Our strings are standard UTF-8; malformed input
// becomes U+FFFD instead of reaching the VM, which aborts on bytes it cannot read.
std::string utf8ToModifiedUtf8(std::string_view utf8);
std::string modifiedUtf8ToUtf8(std::string_view modified);
std::string utf16ToUtf8(const uint16_t* units, size_t count);

} // namespace se
