/*
 * Tests QKUtils' text helpers, which group digits and convert between numbers and text, and the
 * lifetime of its single instance. The table cases are named after their input text through
 * caseName.
 */
#include "app/ui/QKUtils.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct CommaCase {
    std::string in, out;
};

class ToCommaTest : public ::testing::TestWithParam<CommaCase> {};

// Every byte counts, whatever it is: "1234567" splits into 1+3+3, and so does "-123456", where the
// sign takes the first place and gives "-,123,456".
TEST_P(ToCommaTest, GroupsBytesInThreesFromTheRight) {
    EXPECT_EQ(QKUtils::toComma(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Texts, ToCommaTest,
                         ::testing::Values(CommaCase{"", ""}, CommaCase{"7", "7"}, CommaCase{"999", "999"},
                                           CommaCase{"1000", "1,000"}, CommaCase{"12345", "12,345"},
                                           CommaCase{"123456", "123,456"}, CommaCase{"1234567", "1,234,567"},
                                           CommaCase{"-123456", "-,123,456"}, CommaCase{"abcd", "a,bcd"}),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.in); });

TEST(QKUtilsFormatting, ToStringWritesPlainDecimals) {
    EXPECT_EQ(QKUtils::to_string(0), "0");
    EXPECT_EQ(QKUtils::to_string(-42), "-42");
    EXPECT_EQ(QKUtils::to_string(1234567), "1234567");
    // INT_MIN has no positive counterpart in int, so negating it first would overflow.
    EXPECT_EQ(QKUtils::to_string(INT_MIN), "-2147483648");
    EXPECT_EQ(QKUtils::to_string(9000000000L), "9000000000");
    EXPECT_EQ(QKUtils::to_string(-1L), "-1");
}

struct IntCase {
    std::string in;
    int out;
};

class ToIntTest : public ::testing::TestWithParam<IntCase> {};

// Reading stops at the first character that does not fit, and text without a number gives 0, so
// "abc" and "0" can't be told apart.
TEST_P(ToIntTest, ReadsLikeAtoi) {
    EXPECT_EQ(QKUtils::to_int(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Texts, ToIntTest,
                         ::testing::Values(IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"", 0},
                                           IntCase{"  -7", -7}, IntCase{"+15", 15}, IntCase{"3.9", 3},
                                           IntCase{"2147483647", 2147483647}),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.in); });

TEST(QKUtilsInstance, IsOneUntilReleased) {
    QKUtils* a = QKUtils::getInstance();
    EXPECT_EQ(QKUtils::getInstance(), a);
    QKUtils::releaseInstance();
    // Only checked for non-null: `a` is dangling now, and the new instance may land at the same
    // address.
    EXPECT_NE(QKUtils::getInstance(), nullptr);
    QKUtils::releaseInstance();
}

} // namespace
