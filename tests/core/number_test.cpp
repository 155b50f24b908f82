/*
 * Checks single-precision numbers on their way to text, back from text, and to whole numbers. Most
 * tests run a table of cases through one function and compare for exact equality, since each
 * result has one right value. Overflow is tested apart, by the failure code 6 that failureOf
 * catches. The case text or value is added to the message, so that a failing row can be told from
 * the others.
 */
#include "core/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "support/failure_of.hpp"

namespace velkor {
namespace {

using test::failureOf;

struct TextCase {
    float value;
    const char* text;
};

// A number is written plainly as long as seven digits hold it, before and after the point
// together: .0000001 is plain, but 0.01234567 would need eight places and becomes 1.234567E-02.
// Likewise 9999999 is plain and 10000000 is 1E+07. A number that isn't negative gets a blank in
// place of the sign, negative zero included.
TEST(NumberTextTest, WritesSevenSignificantDigitsInPlainOrExponentForm) {
    const std::vector<TextCase> cases = {
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {65535.0f, " 65535"},
        {-5.0f, "-5"},
        {1234.0f, " 1234"},
        {1000000.0f, " 1000000"},
        {9999999.0f, " 9999999"},
        {-9999999.0f, "-9999999"},
        {8388607.5f, " 8388608"},
        {1.0f, " 1"},
        {7.0000005f, " 7"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {0.1f, " .1"},
        {0.00001f, " .00001"},
        {0.0000001f, " .0000001"},
        {0.1234567f, " .1234567"},
        {12345.67f, " 12345.67"},
        {123.456f, " 123.456"},
        {0.00000001f, " 1E-08"},
        {0.00000015f, " 1.5E-07"},
        {12345678.0f, " 1.234568E+07"},
        {10000000.0f, " 1E+07"},
        {-10000000.0f, "-1E+07"},
        {0.01234567f, " 1.234567E-02"},
        {16777216.0f, " 1.677722E+07"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(numberText(c.value), c.text) << c.text;
    }
}

// The digits come from the number's exact binary value, and a dropped 5 always rounds
// up: 1234567.5 and 1234568.5 are held exactly, 3802.5735 is held as
// 3802.573486328125, 0.01 as 0.00999999977648258209228515625.
TEST(NumberTextTest, RoundsTheExactValueWithHalvesUp) {
    // 3802.573486... is cut after the 3, and the 4 that follows rounds it down, though the source
    // text ends in 5. For 0.01 the seven digits 9999999 are followed by a 7, so the carry runs
    // through all of them and leaves .01. Halves go away from zero: -1234568.5 gives -1234569.
    const std::vector<TextCase> cases = {
        {1234567.5f, " 1234568"},  {1234568.5f, " 1234569"},  {-1234568.5f, "-1234569"},
        {3802.5735f, " 3802.573"}, {6533.8975f, " 6533.897"}, {0.01f, " .01"},
        {1e11f, " 1E+11"},         {1e-9f, " 1E-09"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(numberText(c.value), c.text) << c.text;
    }
}

// numberItem adds a blank after the text, and digitsText leaves out the blank that stands for a
// plus sign; a minus sign stays in both.
TEST(NumberTextTest, ItemsAndDigitsAreNumberTextWithAndWithoutBlanks) {
    EXPECT_EQ(numberItem(3.0f), " 3 ");
    EXPECT_EQ(numberItem(-5.0f), "-5 ");
    EXPECT_EQ(digitsText(4711.0f), "4711");
    EXPECT_EQ(digitsText(-5.0f), "-5");
    EXPECT_EQ(digitsText(0.5f), ".5");
}

struct ParseCase {
    const char* text;
    float value;
};

// Blanks, tabs and line ends are skipped even between digits, so "1 2 . 5" is 12.5. The first
// character that doesn't fit ends the number, and without digits the result is 0, not a failure. D
// works like E, and an exponent without digits counts as 0. Too small a number becomes 0, while
// 1E-45 is nearer to the smallest number above zero than to 0.
TEST(ParseNumberTest, ReadsTheNumberAtTheStartOfTheText) {
    const std::vector<ParseCase> cases = {
        {"  -7.5xyz", -7.5f},
        {".", 0.0f},
        {"", 0.0f},
        {"abc", 0.0f},
        {"-", 0.0f},
        {"1,000", 1.0f},
        {"12 34", 1234.0f},
        {"1234 ;x", 1234.0f},
        {"\t-\r\n3", -3.0f},
        {"1 2 . 5", 12.5f},
        {"+5", 5.0f},
        {"+-5", 0.0f},
        {"1.2.3", 1.2f},
        {".5", 0.5f},
        {"0.1", 0.1f},
        {"5E2", 500.0f},
        {"5e-2", 0.05f},
        {"5D2", 500.0f},
        {"2 E + 3X", 2000.0f},
        {"1E", 1.0f},
        {"1E+", 1.0f},
        {"1E-x", 1.0f},
        {"1E38", 1e38f},
        {"0E99999", 0.0f},
        {"1E-50", 0.0f},
        {"1E-45", std::numeric_limits<float>::denorm_min()},
        {"1E-99999999999999999999", 0.0f},
        {"1E+00000000000000000000000000001", 10.0f},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// The letter after & is required, and a sign before & gives 0. Reading stops at the first
// character that isn't a digit of the base, so &O18 is 1. &HFFFFFFFF is 4294967295, which single
// precision holds as 4294967296.
TEST(ParseNumberTest, ReadsHexadecimalAndOctalWholeNumbersOfAnyLength) {
    const std::vector<ParseCase> cases = {
        {"&HFF", 255.0f},
        {"&hff", 255.0f},
        {" & H F F", 255.0f},
        {"&HFFFF", 65535.0f},
        {"&HFFG", 255.0f},
        {"&H10000000000000000", 18446744073709551616.0f},
        {"&HFFFFFFFF", 4294967296.0f},
        {"&H", 0.0f},
        {"&O17", 15.0f},
        {"&O177777", 65535.0f},
        {"&O18", 1.0f},
        {"&O0000000000000000000000000000000000000000000000000017", 15.0f},
        {"-&H1", 0.0f},
        {"+&H1", 0.0f},
        {"&", 0.0f},
        {"&X1", 0.0f},
        {"&17", 0.0f},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// The decimal value is rounded to single precision once: 16777217 lies halfway between
// two numbers and goes to the even one, the smallest excess above it goes up.
TEST(ParseNumberTest, RoundsTheExactDecimalValueOnce) {
    // The second case shows why one rounding matters: going through double precision would first
    // drop the tiny excess, leave the tie 16777217, and then give 16777216 instead of 16777218.
    // The last case is one below the halfway point between the largest number and 2 to the power
    // of 128, so it still rounds down.
    const std::vector<ParseCase> cases = {
        {"16777217", 16777216.0f},
        {"16777217.000000000000000000001", 16777218.0f},
        {"16777216.999999999999999999999", 16777216.0f},
        {"123456789012345678901234567890", 123456789012345678901234567890.0f},
        {"0000000000000000000000000000000000000000000000000012", 12.0f},
        {".10000000000000000000000000000000000000000000000000001", 0.1f},
        {"340282356779733661637539395458142568447", std::numeric_limits<float>::max()},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// The third text is exactly that halfway point, which rounds up and out of range. &H1 with 32
// zeros and &O4 with 42 zeros are both 2 to the power of 128, the first value that doesn't fit.
TEST(ParseNumberTest, FailsWithCode6WhenTheNumberOverflows) {
    const std::vector<std::string> texts = {
        "1e39",
        "-1E39",
        "340282356779733661637539395458142568448",
        "1E99999999999999999999",
        std::string(300, '9'),
        "&H" + std::string(33, 'F'),
        "&H1" + std::string(32, '0'),
        "&O4" + std::string(42, '0'),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(failureOf([&] { parseNumber(text); }), 6) << text;
    }
}

// The failure test doesn't compare whole; its rows just put 0 there.
struct RoundCase {
    float value;
    WholeKind kind;
    std::int32_t whole;
};

TEST(RoundToWholeTest, RoundsToTheNearestWholeNumberHalvesToEven) {
    // A tie goes to the even neighbour: 272.5 to 272, 273.5 to 274. Adding .5 and cutting off
    // would fail for 0.49999997, as that sum is already 1 in single precision. The lowest long
    // value is written as a difference because 2147483648 doesn't fit an int.
    const std::vector<RoundCase> cases = {
        {272.5f, WholeKind::shortWhole, 272},
        {273.5f, WholeKind::shortWhole, 274},
        {2.5f, WholeKind::shortWhole, 2},
        {-2.5f, WholeKind::shortWhole, -2},
        {-3.5f, WholeKind::shortWhole, -4},
        {-0.5f, WholeKind::shortWhole, 0},
        {0.49999997f, WholeKind::shortWhole, 0},
        {1.5000001f, WholeKind::shortWhole, 2},
        {2.5000002f, WholeKind::shortWhole, 3},
        {32767.4f, WholeKind::shortWhole, 32767},
        {-32768.5f, WholeKind::shortWhole, -32768},
        {40000.0f, WholeKind::longWhole, 40000},
        {16777216.0f, WholeKind::longWhole, 16777216},
        {2147483520.0f, WholeKind::longWhole, 2147483520},
        {-2147483648.0f, WholeKind::longWhole, -2147483647 - 1},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(roundToWhole(c.value, c.kind), c.whole) << c.value;
    }
}

TEST(RoundToWholeTest, FailsWithCode6OutsideTheWholeNumberRange) {
    // The range applies to the rounded value: 32767.5 ties to 32768 and fails, while -32768.5
    // above ties to -32768 and fits. The infinities and NaN have no whole number and fail with the
    // same code.
    const std::vector<RoundCase> cases = {
        {32767.5f, WholeKind::shortWhole, 0},
        {-32768.6f, WholeKind::shortWhole, 0},
        {40000.0f, WholeKind::shortWhole, 0},
        {2147483648.0f, WholeKind::longWhole, 0},
        {-2147483904.0f, WholeKind::longWhole, 0},
        {std::numeric_limits<float>::infinity(), WholeKind::longWhole, 0},
        {-std::numeric_limits<float>::infinity(), WholeKind::shortWhole, 0},
        {std::numeric_limits<float>::quiet_NaN(), WholeKind::shortWhole, 0},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(failureOf([&] { roundToWhole(c.value, c.kind); }), 6) << c.value;
    }
}

}  // namespace
}  // namespace velkor
