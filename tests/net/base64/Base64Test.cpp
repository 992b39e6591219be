/*
 * Checks the base64 codec in its text and buffer forms: known vectors, odd input, size limits,
 * errors and the choice of alphabet. The alphabet is shared by the whole process, so the fixture
 * sets the default before and after each test, and a test may switch it freely in between.
 * Expected texts are written in standard base64 and translated to the alphabet in force before
 * they are compared or decoded.
 */
#include "CaseName.h"
#include "protocol/QKBase64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Rewrites the index characters of a standard base64 text into the current alphabet, so that
// known vectors apply; every other byte stays.
std::string toAppAlphabet(std::string_view standardText) {
    // The position is what carries the six bits: 'Z' is at index 25 in the standard alphabet, so
    // it becomes alphabet[25]. '=' and line breaks are not found and are copied as they are. The
    // result fits only the alphabet set at the time of the call.
    std::string out;
    for (char c : standardText) {
        const size_t index = kStandard.find(c);
        out += index == std::string_view::npos ? c : alphabet[index];
    }
    return out;
}

class Base64Test : public ::testing::Test {
protected:
    // A failure here stops the test body from running with an alphabet left over from elsewhere.
    void SetUp() override { ASSERT_TRUE(QKBase64::setAlphabet(QKBase64::kDefaultAlphabet)); }
    void TearDown() override { QKBase64::setAlphabet(QKBase64::kDefaultAlphabet); }
    QKBase64* codec = QKBase64::getInstance();
};

struct Vector {
    const char* plain;
    const char* standard;
};

// One byte gives two characters and "==", two give three and "=", three give four.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xff\xfe\xfd", "//79"},
    {"member-42", "bWVtYmVyLTQy"},
    {"com.sorvane.app", "Y29tLnNvcnZhbmUuYXBw"},
    {"\xea\xb0\x80", "6rCA"}, // a Korean syllable in UTF-8
};

class Base64VectorTest : public Base64Test, public ::testing::WithParamInterface<Vector> {};

// Encoding and decoding are each compared with the known text, so an error that cancels itself out
// in a round trip still shows.
TEST_P(Base64VectorTest, EncodesAndDecodesWithTheAppAlphabet) {
    const Vector& v = GetParam();
    const std::string expected = toAppAlphabet(v.standard);
    EXPECT_EQ(codec->Base64Encode(v.plain), expected);
    EXPECT_EQ(codec->Base64Decode(expected.c_str()), v.plain);
}

TEST_P(Base64VectorTest, MatchesStandardVectorsUnderTheStandardAlphabet) {
    // With this alphabet the vectors apply without translation. TearDown() puts the default back.
    ASSERT_TRUE(QKBase64::setAlphabet(kStandard));
    const Vector& v = GetParam();
    EXPECT_EQ(codec->Base64Encode(v.plain), v.standard);
    EXPECT_EQ(codec->Base64Decode(v.standard), v.plain);
}

// gtest accepts only letters, digits and underscores in case names, so the plain texts, with their
// dots and raw bytes, go through caseName().
INSTANTIATE_TEST_SUITE_P(Vectors, Base64VectorTest, ::testing::ValuesIn(kVectors),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.plain); });

struct DecodeCase {
    const char* name;
    const char* standardInput;
    std::string expected;
};

// Characters are collected in groups of four, and an unfinished group gives bytes only when a pad
// ends it: "Zg=" holds 12 bits and gives "f", while the "Yg" in "Zm9vYg" is dropped. The skipped
// characters, such as '*' and '-', belong to no valid alphabet. "YWIAY2Q=" stands for a, b, a zero
// byte, c and d, and the text result ends before the zero.
const DecodeCase kDecodeCases[] = {
    {"SkipsLineBreaksAndSpaces", "Zm9v\r\nYm F\ty", "foobar"},
    {"SkipsBytesOutsideTheAlphabet", "Zm*9v!Y-m.F,y", "foobar"},
    {"StopsAtTheFirstPad", "Zm8=Zm9v", "fo"},
    {"IgnoresEverythingBehindThePad", "Zm9v=Zm9v=", "foo"},
    {"DropsATrailingTwoCharacterGroupWithoutPad", "Zm9vYg", "foo"},
    {"DropsATrailingThreeCharacterGroupWithoutPad", "Zm9vYmE", "foo"},
    {"DropsATrailingOneCharacterGroupWithoutPad", "Zm9vY", "foo"},
    {"TwoPendingBeforePadGiveOneByte", "Zg=", "f"},
    {"EmptyText", "", ""},
    {"OnlyPad", "====", ""},
    {"StopsAtTheFirstZeroByte", "YWIAY2Q=", "ab"},
};

class Base64DecodeTest : public Base64Test, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(Base64DecodeTest, TextForm) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(codec->Base64Decode(toAppAlphabet(c.standardInput).c_str()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64DecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// "Zm9v" gives "foo"; the single "Y" before the pad holds 6 bits, 2 short of a byte, which is the
// shortage the message names. Both output streams are captured because each layer reports the
// error on a different one.
TEST_F(Base64Test, OneCharacterBeforePadIsAnErrorButTheTextFormKeepsCompleteGroups) {
    const std::string text = toAppAlphabet("Zm9vY=");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(codec->Base64Decode(text.c_str()), "foo");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "base64Decode: encoding incomplete: at least 2 bits missing\n");
    EXPECT_EQ(out, "Base64Utils: error decoding\n");
}

// A return of 0 does not mean that the buffer is untouched: three bytes were written before the
// error. The inner form returns 1 for the error and still reports the count.
TEST_F(Base64Test, BufferFormReturnsZeroAfterAnErrorWithTheBytesWrittenKept) {
    const std::string text = toAppAlphabet("Zm9vY=");
    unsigned char out[16] = {};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(codec->Base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<unsigned>(text.size()), out),
              0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "foo");

    // Starts at a value the call cannot produce here, so the 3 must come from the decoder.
    unsigned int written = 99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(codec->_base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<unsigned>(text.size()), out, &written),
              1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, 3u);
}

TEST_F(Base64Test, BufferFormsReportLengths) {
    const std::string text = toAppAlphabet("Zm9vYmE=");
    unsigned char decoded[16] = {};
    EXPECT_EQ(codec->Base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<unsigned>(text.size()), decoded),
              5);
    // Without an output buffer decoding returns 0, while encoding, further down, returns the
    // length it would need.
    EXPECT_EQ(codec->Base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<unsigned>(text.size()), nullptr),
              0);

    const auto* in = reinterpret_cast<const unsigned char*>("fooba");
    // The elements after the first are zero, so the comparison as text ends right behind the eight
    // characters.
    char encoded[16] = {'x'};
    EXPECT_EQ(codec->Base64Encode(in, 5, encoded), 8);
    EXPECT_EQ(std::string(encoded), text);
    // The input is shorter than the larger lengths, so with a null output the size must come from
    // the length alone. The formula rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    for (unsigned length : {0u, 1u, 2u, 3u, 4u, 765u, 2000u})
        EXPECT_EQ(codec->Base64Encode(in, length, nullptr), static_cast<int>((length + 2) / 3 * 4)) << length;
}

TEST_F(Base64Test, EncodeTextAtTheLimitAndBeyond) {
    const std::string atLimit(QKBase64::kMaxTextEncodeInput, 'a');
    const std::string encoded = codec->Base64Encode(atLimit.c_str());
    // 1020 characters are 255 groups of four, the text for 763 to 765 bytes.
    EXPECT_EQ(encoded.size(), 1020u);
    EXPECT_EQ(codec->Base64Decode(encoded.c_str()), atLimit);

    const std::string beyond(QKBase64::kMaxTextEncodeInput + 1, 'a');
    // A text over the limit gives an empty result, not a shortened one. Callers that must tell
    // this from an empty input need tryBase64Encode(), which returns false and leaves the output
    // as it was.
    EXPECT_EQ(codec->Base64Encode(beyond.c_str()), "");
    const std::string far(100000, 'b');
    EXPECT_EQ(codec->Base64Encode(far.c_str()), "");

    // The checked form tells a text that does not fit from an empty one.
    std::string out = "kept";
    EXPECT_TRUE(codec->tryBase64Encode(atLimit.c_str(), out));
    EXPECT_EQ(out, encoded);
    out = "kept";
    EXPECT_FALSE(codec->tryBase64Encode(beyond.c_str(), out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(codec->tryBase64Encode("", out));
    EXPECT_EQ(out, "");
}

// Encodes through the buffer form, which is not bound by the text form's input limit, so longer
// decoder input can be made. The 8 extra bytes leave room for a last partial group of four
// characters and some to spare.
std::string encodeBytes(QKBase64* codec, const std::string& plain) {
    std::string out(plain.size() / 3 * 4 + 8, '\0');
    const int length = codec->Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()),
                                           static_cast<unsigned>(plain.size()), out.data());
    out.resize(static_cast<size_t>(length));
    return out;
}

// Contains no zero byte, which would end the decoded text early.
std::string letters(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('A' + i % 26);
    return text;
}

// 1023 bytes are 341 full groups, so the encoded text has 1364 characters and no pad. That lets
// more text be appended to it.
TEST_F(Base64Test, DecodeTextYieldsUpTo1023Bytes) {
    const std::string largest = letters(QKBase64::kMaxTextDecodeOutput);
    const std::string encoded = encodeBytes(codec, largest);
    EXPECT_EQ(codec->Base64Decode(encoded.c_str()), largest);

    // Skipped bytes and whatever follows the pad do not count towards the output.
    std::string spaced;
    for (char c : encoded)
        spaced += std::string(1, c) + "\r\n";
    // Nothing is pending when the added '=' arrives, so it only ends the text, and the second copy
    // behind it is ignored.
    EXPECT_EQ(codec->Base64Decode((spaced + "=" + encoded).c_str()), largest);
}

// A result that does not fit is given up whole: the caller gets an empty text, never the first
// 1023 bytes.
TEST_F(Base64Test, DecodeTextBeyond1023BytesGivesEmptyWithoutOverrun) {
    for (size_t size : {size_t{QKBase64::kMaxTextDecodeOutput} + 1, size_t{1026}, size_t{30000}}) {
        const std::string encoded = encodeBytes(codec, letters(size));
        EXPECT_EQ(codec->Base64Decode(encoded.c_str()), "") << size;
    }
    // Two characters before the pad add the 1024th byte.
    const std::string full = encodeBytes(codec, letters(QKBase64::kMaxTextDecodeOutput));
    // Which two alphabet characters are used does not matter. Together they hold 12 bits, enough
    // for one more byte, but it is written only when a pad follows.
    EXPECT_EQ(codec->Base64Decode((full + std::string(1, alphabet[5]) + alphabet[9] + "==").c_str()), "");
    // A trailing group without pad yields nothing, so it does not count either.
    EXPECT_EQ(codec->Base64Decode((full + std::string(1, alphabet[5]) + alphabet[9]).c_str()),
              letters(QKBase64::kMaxTextDecodeOutput));
}

TEST_F(Base64Test, NullTextsGiveEmptyStrings) {
    EXPECT_EQ(codec->Base64Encode(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(codec->Base64Decode(static_cast<const char*>(nullptr)), "");
}

// Zero bytes are left out because the text form stops at the first one. The fixed seed repeats the
// same texts on every run, and the first round uses the longest input allowed, which random
// lengths might miss.
TEST_F(Base64Test, RandomTextsRoundTrip) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> length(0, QKBase64::kMaxTextEncodeInput);
    for (int round = 0; round < 400; ++round) {
        const int size = round == 0 ? static_cast<int>(QKBase64::kMaxTextEncodeInput) : length(random);
        std::string text(static_cast<size_t>(size), '\0');
        for (char& c : text)
            c = static_cast<char>(byte(random));
        const std::string encoded = codec->Base64Encode(text.c_str());
        ASSERT_EQ(encoded.size(), (text.size() + 2) / 3 * 4);
        ASSERT_EQ(codec->Base64Decode(encoded.c_str()), text) << "length " << size;
    }
}

TEST_F(Base64Test, InstanceIsSharedAndRecreatedAfterRelease) {
    EXPECT_EQ(QKBase64::getInstance(), QKBase64::getInstance());
    QKBase64::releaseInstance();
    QKBase64* fresh = QKBase64::getInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Base64Decode(fresh->Base64Encode("again").c_str()), "again");
    // The fixture's pointer was taken before the release, so it is replaced with the current
    // instance.
    codec = fresh;
}

struct AlphabetCase {
    const char* name;
    std::string chars;
    bool valid;
};

std::string reversed(std::string_view s) {
    return std::string(s.rbegin(), s.rend());
}

// An alphabet is valid only if it holds each of the 64 standard characters once, in any order.
// Duplicate has the right length, but 'A' stands in it twice and '/' is missing. ZeroByte is built
// with a count because a literal would end at the zero.
const AlphabetCase kAlphabets[] = {
    {"Default", QKBase64::kDefaultAlphabet, true},
    {"Standard", std::string(kStandard), true},
    {"Reversed", reversed(kStandard), true},
    {"Empty", "", false},
    {"OneShort", std::string(kStandard.substr(1)), false},
    {"OneLong", std::string(kStandard) + "A", false},
    {"Duplicate", "A" + std::string(kStandard.substr(1, 62)) + "A", false},
    {"PadCharacter", "=" + std::string(kStandard.substr(1)), false},
    {"UrlSafeCharacter", std::string(kStandard.substr(0, 62)) + "-_", false},
    {"ZeroByte", std::string(1, '\0') + std::string(kStandard.substr(1)), false},
    {"HighByte", "\xc3" + std::string(kStandard.substr(1)), false},
};

class AlphabetTest : public Base64Test, public ::testing::WithParamInterface<AlphabetCase> {};

// A refused alphabet must leave the default from SetUp() in force, so the round trip at the end
// works in every case. The table also keeps its closing zero at index 64.
TEST_P(AlphabetTest, ValidatesAndAppliesOnlyPermutations) {
    const AlphabetCase& c = GetParam();
    EXPECT_EQ(QKBase64::isValidAlphabet(c.chars), c.valid);
    EXPECT_EQ(QKBase64::setAlphabet(c.chars), c.valid);
    EXPECT_EQ(QKBase64::getAlphabet(), c.valid ? c.chars : std::string(QKBase64::kDefaultAlphabet));
    EXPECT_EQ(alphabet[64], '\0');
    EXPECT_EQ(codec->Base64Decode(codec->Base64Encode("round trip").c_str()), "round trip");
}

INSTANTIATE_TEST_SUITE_P(Alphabets, AlphabetTest, ::testing::ValuesIn(kAlphabets),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// An encoded text carries no sign of its alphabet, so decoding it with another one gives different
// bytes. Both ends must therefore use the same alphabet.
TEST_F(Base64Test, DifferentAlphabetsGiveDifferentTexts) {
    const std::string withDefault = codec->Base64Encode("member-42");
    ASSERT_TRUE(QKBase64::setAlphabet(kStandard));
    EXPECT_EQ(codec->Base64Encode("member-42"), "bWVtYmVyLTQy");
    EXPECT_NE(withDefault, "bWVtYmVyLTQy");
    EXPECT_NE(codec->Base64Decode(withDefault.c_str()), "member-42");
}

} // namespace
