/*
 * Pins down the static helpers of QKUtils: random draws, distances and angles, rounding, text
 * formatting and splitting, the millisecond clock and sprite overlap. Where many inputs share one
 * check, a small struct holds a row, a TEST_P body reads it through GetParam(), and the row's name
 * labels both the test and its failure output. The getRandom tests depend on the wall clock,
 * because equal draws are expected only within one second. They therefore read the time before and
 * after drawing and start again if it moved.
 */
#include "app/ui/QKUtils.h"
#include "se/base/AutoreleasePool.h"
#include "se/base/Types.h"
#include "se/scene/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

TEST(QKUtilsRandom, SeededFormsRepeatWithinOneSecond) {
    // Both draws fall into one second unless the clock ticks between them; retry once then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const int first = QKUtils::getRandom(1000);
        const int second = QKUtils::getRandom(1000);
        // The same modulus of 1000 gives the same remainder, so only the start is added: if first
        // is 417, shifted must be 467.
        const int shifted = QKUtils::getRandom(50, 1000);
        if (std::time(nullptr) != before)
            continue;
        EXPECT_EQ(first, second);
        EXPECT_EQ(shifted, 50 + first);
        return;
    }
    // Reached only when both attempts hit the continue; a single tick between draws is not a
    // failure.
    FAIL() << "the clock ticked during both attempts";
}

// One row of the range test. draw is a plain function pointer, so the lambdas in the table cannot
// capture anything. lo and hi are both inclusive.
struct RangeCase {
    const char* name;
    int (*draw)();
    int lo, hi;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RandomRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RandomRangeTest, StaysInRange) {
    // Starting at the opposite extremes lets the first draw replace both values.
    int seenLo = INT_MAX, seenHi = INT_MIN;
    for (int i = 0; i < 2000; ++i) {
        const int v = GetParam().draw();
        // ASSERT ends the test at the first stray value, where EXPECT could report up to 2000 of
        // them.
        ASSERT_GE(v, GetParam().lo);
        ASSERT_LE(v, GetParam().hi);
        seenLo = std::min(seenLo, v);
        seenHi = std::max(seenHi, v);
    }
    // 2000 strong draws over at most ten values reach both ends.
    if (GetParam().hi - GetParam().lo < 10) {
        // With ten values, the chance that 2000 even draws miss a given end is 0.9^2000, far below
        // anything a test run would meet. The full-width row skips this check, since its ends
        // would hardly ever be drawn.
        EXPECT_EQ(seenLo, GetParam().lo);
        EXPECT_EQ(seenHi, GetParam().hi);
    }
}

// getArc4random takes the modulus first and the start second, so (10, 5) spans 5..14; getRandom
// takes them the other way round. The negative modulus row asks only for a result that is not
// negative. Names must be unique and use only letters, digits and underscores, or GoogleTest
// rejects them.
INSTANTIATE_TEST_SUITE_P(
    Forms, RandomRangeTest,
    ::testing::Values(RangeCase{"arc4_10", [] { return QKUtils::getArc4random(10); }, 0, 9},
                      RangeCase{"arc4_10_from_5", [] { return QKUtils::getArc4random(10, 5); }, 5, 14},
                      RangeCase{"arc4_long_7", [] { return int(QKUtils::getArc4random(7L)); }, 0, 6},
                      RangeCase{"arc4_negative_modulus", [] { return QKUtils::getArc4random(-3); }, 0,
                                INT_MAX}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// start and count are in getRandom's argument order. count must not be zero, because the test
// itself computes rand() % count.
struct ShiftCase {
    const char* name;
    int start, count;
};
void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.name;
}

class RandomShiftTest : public ::testing::TestWithParam<ShiftCase> {};

// start + rand() % count, with the sum held at INT_MAX instead of overflowing.
TEST_P(RandomShiftTest, SumStopsAtIntMax) {
    const ShiftCase& c = GetParam();
    // The draw repeats within one second, so the same seeding here gives the remainder it used.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::time_t before = std::time(nullptr);
        // Seeding has to come directly before the rand() below, as any draw in between would move
        // the sequence on.
        std::srand(static_cast<unsigned>(before));
        // Widened before adding, since INT_MAX plus a remainder does not fit an int. With start
        // INT_MAX - 5, a remainder of 5 lands exactly on INT_MAX and a larger one is held there.
        const long long sum = static_cast<long long>(c.start) + std::rand() % c.count;
        const int drawn = QKUtils::getRandom(c.start, c.count);
        if (std::time(nullptr) != before)
            continue;
        EXPECT_EQ(drawn, std::min<long long>(sum, INT_MAX));
        return;
    }
    FAIL() << "the clock ticked during both attempts";
}

// A remainder takes the sign of the dividend and rand() is never negative, so negative counts
// still add zero or more. That is why only the upper end needs holding: even INT_MIN as start can
// only move up.
INSTANTIATE_TEST_SUITE_P(Ends, RandomShiftTest,
                         ::testing::Values(ShiftCase{"small", 50, 1000},
                                           ShiftCase{"max_start", INT_MAX, INT_MAX},
                                           ShiftCase{"near_max_start", INT_MAX - 5, 1000},
                                           ShiftCase{"max_start_negative_count", INT_MAX, -INT_MAX},
                                           ShiftCase{"min_start", INT_MIN, INT_MAX},
                                           ShiftCase{"min_count", 1, INT_MIN}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// An integer remainder by zero is undefined behaviour, so each form has to catch it first. Forms
// without a start return 0.
TEST(QKUtilsRandom, ModulusZeroGivesTheStartInsteadOfDividing) {
    EXPECT_EQ(QKUtils::getRandom(0), 0);
    EXPECT_EQ(QKUtils::getRandom(42, 0), 42);
    EXPECT_EQ(QKUtils::getArc4random(0), 0);
    EXPECT_EQ(QKUtils::getArc4random(0, 9), 9);
    EXPECT_EQ(QKUtils::getArc4random(0L), 0L);
}

// Angles are in degrees from the first point to the second, and negative when the second lies at a
// smaller y: (2,2) to (2,1) gives -90. Straight left is +180, not -180.
TEST(QKUtilsGeometry, DistanceAndAngle) {
    EXPECT_DOUBLE_EQ(QKUtils::getDistance(se::Vec2(1, 2), se::Vec2(4, 6)), 5.0);
    EXPECT_DOUBLE_EQ(QKUtils::getDistance(se::Vec2(3, 3), se::Vec2(3, 3)), 0.0);
    EXPECT_DOUBLE_EQ(QKUtils::getAngle(0, 0, 1, 0), 0.0);
    EXPECT_DOUBLE_EQ(QKUtils::getAngle(0, 0, 0, 1), 90.0);
    EXPECT_DOUBLE_EQ(QKUtils::getAngle(0, 0, -1, 0), 180.0);
    EXPECT_DOUBLE_EQ(QKUtils::getAngle(2, 2, 2, 1), -90.0);
}

// Halves go towards positive infinity, so -2.5 becomes -2. A negative place rounds left of the
// point: 1250 at -2 is 12.5 hundreds, which becomes 13 hundreds.
TEST(QKUtilsNumbers, RoundingHalvesUpAtTheGivenPlace) {
    EXPECT_DOUBLE_EQ(QKUtils::Rounding(2.345, 2), 2.35);
    EXPECT_DOUBLE_EQ(QKUtils::Rounding(-2.5, 0), -2.0);
    EXPECT_DOUBLE_EQ(QKUtils::Rounding(1.005, 2), 1.0); // 100.49999... in double
    EXPECT_DOUBLE_EQ(QKUtils::Rounding(1250, -2), 1300);
}

// The sign is dropped. INT_MIN is the hard case, because its magnitude 2147483648 is one more than
// an int can hold.
TEST(QKUtilsText, AmountsForTheBitmapFont) {
    EXPECT_EQ(QKUtils::getCommaToBMFontWon(1234567), "1,234,567w");
    EXPECT_EQ(QKUtils::getCommaToBMFontWon(-1234567), "1,234,567w");
    EXPECT_EQ(QKUtils::getCommaToBMFontWon(0), "0w");
    EXPECT_EQ(QKUtils::getCommaToBMFontWon(INT_MIN), "2,147,483,648w");
}

// 83456 ms is one minute plus 23.456 s, shown to two decimals. Longer times stop at sixty minutes:
// 5000000 ms is really 83 minutes 20 s.
TEST(QKUtilsText, ClearTimeString) {
    EXPECT_EQ(QKUtils::clearTimeString(0), "0분0초");
    EXPECT_EQ(QKUtils::clearTimeString(83456), "1분23.46초");
    EXPECT_EQ(QKUtils::clearTimeString(3600000), "60분0초");
    EXPECT_EQ(QKUtils::clearTimeString(5000000), "60분0초");
}

struct TimeCase {
    const char* name;
    long long milliseconds;
    const char* text;
};
void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

class ClearTimeStringEndsTest : public ::testing::TestWithParam<TimeCase> {};

// Seconds past an int's range are held at its ends rather than cast.
TEST_P(ClearTimeStringEndsTest, HeldAtTheEndsOfAnInt) {
    EXPECT_EQ(QKUtils::clearTimeString(GetParam().milliseconds), GetParam().text);
}

// 2147483648000 ms is one second past INT_MAX. On the negative side both parts carry the sign and
// there is no sixty-minute stop; INT_MIN seconds is -35791394 * 60 - 8, the text expected one
// second below it.
INSTANTIATE_TEST_SUITE_P(Ends, ClearTimeStringEndsTest,
                         ::testing::Values(TimeCase{"sixty_one_minutes", 3660000, "60분0초"},
                                           TimeCase{"past_int_max_seconds", 2147483648000LL, "60분0초"},
                                           TimeCase{"llong_max", LLONG_MAX, "60분0초"},
                                           TimeCase{"negative", -83456, "-1분-23.46초"},
                                           TimeCase{"past_int_min_seconds", -2147483649000LL,
                                                    "-35791394분-8초"},
                                           TimeCase{"llong_min", LLONG_MIN, "-35791394분-20초"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(QKUtilsText, SplitDropsEmptyPieces) {
    using V = std::vector<std::string>;
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(QKUtils::Split(",a,,b,", ","), (V{"a", "b"}));
    // The second argument is a set of single-character separators, not one string to match.
    EXPECT_EQ(QKUtils::Split("a b;c", " ;"), (V{"a", "b", "c"}));
    EXPECT_EQ(QKUtils::Split("", ","), V{});
    EXPECT_EQ(QKUtils::Split(",,,", ","), V{});
    EXPECT_EQ(QKUtils::Split("abc", ""), V{"abc"});
}

TEST(QKUtilsText, ReplaceAllNeverSearchesTheReplacement) {
    EXPECT_EQ(QKUtils::replaceAll("a-b-c", "-", "+"), "a+b+c");
    // The search resumes after the inserted text; looking at it again would find a new "a" each
    // time and never end.
    EXPECT_EQ(QKUtils::replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(QKUtils::replaceAll("abab", "ab", ""), "");
    EXPECT_EQ(QKUtils::replaceAll("xyz", "q", "r"), "xyz");
    // An empty pattern leaves the text alone rather than looping for ever.
    EXPECT_EQ(QKUtils::replaceAll("xyz", "", "r"), "xyz");
}

TEST(QKUtilsText, StringLengthCountsKoreanSyllablesAsOne) {
    // Each of the three syllables takes three bytes in UTF-8, so eleven bytes count as five.
    EXPECT_EQ(QKUtils::stringLength("가나다ab"), 5);
    EXPECT_EQ(QKUtils::stringLength(""), 0);
    EXPECT_EQ(QKUtils::stringLength("abc"), 3);
    EXPECT_EQ(QKUtils::stringLength("\xea"), 1); // a cut-off lead byte still counts once
}

TEST(QKUtilsTime, MillisecondsOfTheSystemClock) {
    using namespace std::chrono;
    const auto msNow = [] {
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
    for (int i = 0; i < 200; ++i) {
        const long long before = msNow();
        const long ms = QKUtils::getCurrentTimeInMilli();
        const long long after = msNow();
        // The two outer readings bracket the helper's. Both sides must cut down to whole
        // milliseconds, as rounding up could pass the later reading.
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
    }
}

} // namespace

namespace {

// Anchoring at (0, 0) makes x and y the lower left corner, so the box covers x..x+w and y..y+h.
se::Sprite* boxSprite(float x, float y, float w, float h) {
    se::Sprite* s = se::Sprite::create();
    s->setContentSize({w, h});
    s->setAnchorPoint({0, 0});
    s->setPosition(x, y);
    return s;
}

TEST(QKUtilsGeometry, IntersectsSpriteShrinksAroundTheCentres) {
    se::AutoreleasePool& pool = se::AutoreleasePool::current();
    se::Sprite* a = boxSprite(0, 0, 10, 10);
    se::Sprite* touching = boxSprite(10, 0, 10, 10);
    se::Sprite* near = boxSprite(12, 0, 10, 10);
    // A divisor of 2 keeps the full box: 0..10 and 10..20 share only an edge, and that counts as
    // meeting.
    EXPECT_TRUE(QKUtils::intersectsSprite(a, touching, 2, 2));
    EXPECT_FALSE(QKUtils::intersectsSprite(a, near, 2, 2));
    // A divisor of 4 halves each box around its centre: 2.5..7.5 and 12.5..17.5 no longer meet.
    EXPECT_FALSE(QKUtils::intersectsSprite(a, touching, 4, 4));
    // The shrunken boxes are 2.5..7.5 and 7.5..12.5 on both axes, so they share a single corner.
    EXPECT_TRUE(QKUtils::intersectsSprite(a, boxSprite(5, 5, 10, 10), 4, 4));
    pool.drain();
}

} // namespace
