#include "core/text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/failure.hpp"
#include "support/failure_of.hpp"

namespace velkor {
namespace {

using test::failureOf;

// The length asked for is an upper limit: midText from 4 with length 9 gives just "DE", and a
// start after the last character gives an empty text.
TEST(TextTest, CutsPiecesOutOfAText) {
    EXPECT_EQ(leftText("ABCDE", 2), "AB");
    EXPECT_EQ(leftText("ABCDE", 9), "ABCDE");
    EXPECT_EQ(leftText("ABCDE", 0), "");
    EXPECT_EQ(rightText("ABCDE", 2), "DE");
    EXPECT_EQ(rightText("ABCDE", 5), "ABCDE");
    EXPECT_EQ(rightText("ABCDE", 9), "ABCDE");
    EXPECT_EQ(rightText("ABCDE", 0), "");
    EXPECT_EQ(midText("ABCDE", 2, 3), "BCD");
    EXPECT_EQ(midText("ABCDE", 4, 9), "DE");
    EXPECT_EQ(midText("ABCDE", 5, 1), "E");
    EXPECT_EQ(midText("ABCDE", 6, 1), "");
    EXPECT_EQ(midText("ABCDE", 1, 0), "");
    EXPECT_EQ(midText("", 1, 3), "");
    EXPECT_EQ(textLength(std::string("A\0B", 3)), 3);
}

// 0 means not found. An empty pattern is found at the start position if a character stands there:
// position 2 of "XY" gives 2, position 3 gives 0. That is why occursIn, which takes the pattern
// first, is false for two empty texts.
TEST(TextTest, FindsAPatternFromAStartPosition) {
    EXPECT_EQ(findText(1, "XXAB", "AB"), 3);
    EXPECT_EQ(findText(3, "XXAB", "AB"), 3);
    EXPECT_EQ(findText(4, "XXAB", "AB"), 0);
    EXPECT_EQ(findText(1, "ABXAB", "AB"), 1);
    EXPECT_EQ(findText(2, "ABXAB", "AB"), 4);
    EXPECT_EQ(findText(1, "XY", ""), 1);
    EXPECT_EQ(findText(2, "XY", ""), 2);
    EXPECT_EQ(findText(3, "XY", ""), 0);
    EXPECT_EQ(findText(1, "", ""), 0);
    EXPECT_EQ(findText(1, "", "A"), 0);
    EXPECT_EQ(findText(1, "AB", "ABC"), 0);
    EXPECT_EQ(findText(9, "XXAB", "AB"), 0);
    EXPECT_EQ(findText(1, "ab", "AB"), 0);
    EXPECT_TRUE(occursIn("WW", "ALL@WW"));
    EXPECT_FALSE(occursIn("ww", "ALL@WW"));
    EXPECT_FALSE(occursIn("", ""));
}

TEST(TextTest, ChangesCaseOfPlainLettersOnly) {
    // @ and [ are the neighbours of A and Z, ` and { those of a and z, so a range one too wide
    // shows here. The bytes from 80 up must stay as they are.
    const std::string mixed = "aZ09@[`{\x80\xe4\xff";
    EXPECT_EQ(upperCase(mixed), "AZ09@[`{\x80\xe4\xff");
    EXPECT_EQ(lowerCase(mixed), "az09@[`{\x80\xe4\xff");
}

TEST(TextTest, TrimsBlanksButNotTabs) {
    EXPECT_EQ(trimLeft("  A B  "), "A B  ");
    EXPECT_EQ(trimRight("  A B  "), "  A B");
    EXPECT_EQ(trimLeft("\t A"), "\t A");
    EXPECT_EQ(trimRight("A \t"), "A \t");
    EXPECT_EQ(trimLeft("   "), "");
    EXPECT_EQ(trimRight("   "), "");
    EXPECT_EQ(trimLeft(""), "");
}

TEST(TextTest, MakesBlanks) {
    EXPECT_EQ(blanks(3), "   ");
    EXPECT_EQ(blanks(0), "");
}

TEST(TextTest, JoinsTextsUpToTheLengthLimit) {
    EXPECT_EQ(joinText("AB", "CD"), "ABCD");
    EXPECT_EQ(joinText("", ""), "");
    // 16384 and 16383 bytes make 32767, the longest text allowed; two halves of 16384 are one byte
    // too long.
    std::string half(16384, 'x');
    EXPECT_EQ(textLength(joinText(half, std::string(16383, 'y'))), maxTextLength);
    EXPECT_EQ(failureOf([&] { joinText(half, half); }), 5);
}

// Just the sign of the result is checked. A text that is the beginning of another comes before it,
// and the byte 80 comes after "A", which a signed comparison would turn round.
TEST(TextTest, ComparesBytesAsUnsignedCodes) {
    EXPECT_LT(compareText("AB", "ABC"), 0);
    EXPECT_GT(compareText("ABC", "AB"), 0);
    EXPECT_GT(compareText("B", "AB"), 0);
    EXPECT_LT(compareText("\t", " "), 0);
    EXPECT_LT(compareText("A", "\x80"), 0);
    EXPECT_GT(compareText("\xff", "A"), 0);
    EXPECT_LT(compareText("", "A"), 0);
    EXPECT_EQ(compareText("", ""), 0);
    EXPECT_EQ(compareText("AB", "AB"), 0);
    EXPECT_NE(compareText("ab", "AB"), 0);
}

// The text comes first, then the key. Leading blanks aren't skipped, an empty key matches, and
// bytes outside the plain letters must be equal: E4 and C4 don't match.
TEST(TextTest, MatchesAKeyAtTheStartWithoutRegardToCase) {
    EXPECT_TRUE(startsWithKey("last_msg 4700", "LAST_MSG"));
    EXPECT_TRUE(startsWithKey("LAST_MSGX", "last_msg"));
    EXPECT_TRUE(startsWithKey("MSG", "MSG"));
    EXPECT_TRUE(startsWithKey("ANY", ""));
    EXPECT_FALSE(startsWithKey("MS", "MSG"));
    EXPECT_FALSE(startsWithKey(" MSG", "MSG"));
    EXPECT_FALSE(startsWithKey("\xe4", "\xc4"));
}

TEST(TextTest, FailsWithCode5ForArgumentsOutOfRange) {
    EXPECT_EQ(failureOf([] { leftText("AB", -1); }), 5);
    EXPECT_EQ(failureOf([] { rightText("AB", -1); }), 5);
    EXPECT_EQ(failureOf([] { midText("AB", 0, 1); }), 5);
    EXPECT_EQ(failureOf([] { midText("AB", 1, -1); }), 5);
    EXPECT_EQ(failureOf([] { findText(0, "AB", "A"); }), 5);
    EXPECT_EQ(failureOf([] { blanks(-1); }), 5);
}

}  // namespace
}  // namespace velkor
