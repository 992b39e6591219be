/*
 * Checks conversions between UTF-8, UTF-16 and the modified UTF-8 that JNI strings use. One
 * parameterised test runs a table of cases in both directions, and two single tests cover
 * surrogates without a partner. Malformed input must become U+FFFD, the bytes EF BF BD.
 */
#include "se/platform/jni/ModifiedUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string utf8;
    std::string modified;
    std::string back; // what modified → UTF-8 gives (malformed input does not come back as it was)
};

// Takes ints because 0xC0 in a list of signed char would be a narrowing error.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// One U+FFFD replaces a whole malformed sequence, so F4 90 80 80 gives one, not four. Text with a
// zero byte needs an explicit length, or the string would end there.
const Case kCases[] = {
    {"ascii", "Sorvane 123", "Sorvane 123", "Sorvane 123"},
    {"empty", "", "", ""},
    {"korean", "구매 확인", "구매 확인", "구매 확인"},
    {"nul", std::string("a\0b", 3), bytes({'a', 0xC0, 0x80, 'b'}), std::string("a\0b", 3)},
    // U+1F381 as a surrogate pair D83C DF81, each in three bytes.
    {"outside BMP", "🎁", bytes({0xED, 0xA0, 0xBC, 0xED, 0xBE, 0x81}), "🎁"},
    {"max code point", bytes({0xF4, 0x8F, 0xBF, 0xBF}), bytes({0xED, 0xAF, 0xBF, 0xED, 0xBF, 0xBF}),
     bytes({0xF4, 0x8F, 0xBF, 0xBF})},
    {"stray continuation", bytes({'a', 0x80, 'b'}),
     "a\xEF\xBF\xBD"
     "b",
     "a\xEF\xBF\xBD"
     "b"},
    {"truncated sequence", bytes({0xEA, 0xB5}), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"overlong slash", bytes({0xC0, 0xAF}), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"encoded surrogate", bytes({0xED, 0xA0, 0x80}), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"beyond U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"invalid lead", bytes({0xFF, 'x'}),
     "\xEF\xBF\xBD"
     "x",
     "\xEF\xBF\xBD"
     "x"},
};

class ModifiedUtf8Test : public ::testing::TestWithParam<Case> {};

TEST_P(ModifiedUtf8Test, ConvertsBothWays) {
    const Case& c = GetParam();
    EXPECT_EQ(se::utf8ToModifiedUtf8(c.utf8), c.modified);
    // Starts from the table's modified text, not the result above, so each direction is checked
    // independently.
    EXPECT_EQ(se::modifiedUtf8ToUtf8(c.modified), c.back);
}

INSTANTIATE_TEST_SUITE_P(Texts, ModifiedUtf8Test, ::testing::ValuesIn(kCases), [](const auto& caseInfo) {
    // Test names may not hold spaces or signs: "beyond U+10FFFF" becomes "beyond_U_10FFFF".
    std::string n = caseInfo.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(Utf16ToUtf8, PairsJoinAndLoneSurrogatesAreReplaced) {
    // D83C DF81 joins to 10000 + F000 + 381 = 1F381 in hex; DC00 has no high half before it and
    // D800 ends the input.
    const std::vector<uint16_t> units = {0xD55C, 0xD83C, 0xDF81, 0xDC00, 'a', 0xD800};
    EXPECT_EQ(se::utf16ToUtf8(units.data(), units.size()), "한🎁\xEF\xBF\xBD"
                                                           "a\xEF\xBF\xBD");
}

TEST(ModifiedUtf8, LoneSurrogatesFromJavaAreReplaced) {
    // A high surrogate followed by something else, and a low one on its own.
    EXPECT_EQ(se::modifiedUtf8ToUtf8(bytes({0xED, 0xA0, 0xBC, 'x', 0xED, 0xBE, 0x81})), "\xEF\xBF\xBD"
                                                                                        "x\xEF\xBF\xBD");
}

} // namespace
