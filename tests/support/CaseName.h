#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sorvane::test {

// A parameterised case's name from the text it is about, readable and the same in every build
// (ctest --rerun-failed and -R find it again). gtest allows only letters, digits and '_': every
// other ASCII character becomes one '_', every other byte its hex code ("\xea" → "xEA"). The
// empty text is "empty", a bare number gets an "n" ("n720") so it does not read as gtest's
// index. Distinct texts of the same shape can meet (gtest refuses duplicates at start-up);
// give such cases a name of their own.
inline std::string caseName(std::string_view text) {
    if (text.empty())
        return "empty";
    std::string out;
    if (text.find_first_not_of("0123456789") == std::string_view::npos)
        out = "n";
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            out += ch;
        } else if (byte < 0x80) {
            out += '_';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", unsigned(byte));
            out += hex;
        }
    }
    return out;
}

} // namespace sorvane::test
