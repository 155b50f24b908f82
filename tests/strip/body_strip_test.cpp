#include "strip/body_strip.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "msgbase/index_layout.hpp"
#include "strip/strip_fixture.hpp"

namespace velkor::test {
namespace {

const std::string R1 = "R:930115/1405Z @:N0CALL.#REG.ST.USA.NA #:4711 Z:01234\r\n";
const std::string R2 = "R:930115/1350Z @:KA1BBS.#WMA.MA.USA.NA #:812\r\n";
const std::string R3 = "R:930115/1320Z @:W2XYZ.#NNJ.NJ.USA.NA\r\n";
const std::string R4 = "R:930114/2210Z @:K3ABC.#EPA.PA.USA.NA #:99\r\n";
const std::string R5 = "R:930114/2100Z 1234@N4DEF.#ATL.GA.USA.NA BID:1234_N4DEF\r\n";
const std::string Text1 = "\r\nHello all,\r\nthe text of the bulletin.\r\n";
// A last routing line that the body ends inside.
const std::string Open = "R:930113/0800Z @:N5END.#NTX.TX.USA.NA";

// The strip-count line that the fixed clock and host values give.
std::string countLine(std::size_t bytes, int headers) {
    // This line itself begins with R:, so a body stripped to it and one origin line has two
    // routing lines. With the count header on, such a body is left alone, as the case
    // TwoLinesCountHeader shows.
    return "R:930115/1405 @:N0CALL.#REG.ST.USA.NA [Velkor removed " + std::to_string(bytes) +
           " bytes in " + std::to_string(headers) + " Headers]\r\n";
}

// The removed figures count what was cut from the top, even when a kept block or a count line is
// written back in its place. They are compared just where stripped is true.
struct BodyCase {
    const char* name;
    std::string body;
    int keep;
    bool countHeader;
    bool stripped;
    std::string newBody;  // the body afterwards
    float headersRemoved;
    std::size_t bytesRemoved;
    float countAdded;  // what processedCount has gained
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

// Constants of one file are initialised in the order they stand, so this has to follow R1 to R4.
const std::size_t R1to4 = (R1 + R2 + R3 + R4).size();

std::vector<BodyCase> bodyCases() {
    const std::string top5 = R1 + R2 + R3 + R4 + R5 + Text1;
    // A strip cuts every routing line above the last, then writes back the first keep lines.
    // KeptBlockOneShort has three lines and keeps two: R1 and R2 are cut and written back, so the
    // body looks the same yet counts as stripped, with 2 headers. Keeping three covers all lines,
    // and nothing is done. EmptyBody is not stripped but still adds 1 to processedCount.
    return {
        {"FiveLinesOptionsOff", top5, 0, false, true, R5 + Text1, 4, R1to4, 1},
        {"FiveLinesCountHeader", top5, 0, true, true, countLine(R1to4, 4) + R5 + Text1, 4, R1to4,
         1},
        {"FiveLinesKeepTwoCountHeader", top5, 2, true, true,
         R1 + R2 + countLine(R1to4, 4) + R5 + Text1, 4, R1to4, 1},
        {"OneLine", R1 + Text1, 0, false, false, R1 + Text1, 0, 0, 0},
        {"TwoLinesCountHeader", R1 + R2 + Text1, 0, true, false, R1 + R2 + Text1, 0, 0, 0},
        {"TwoLines", R1 + R2 + Text1, 0, false, true, R2 + Text1, 1, R1.size(), 1},
        {"NoLineOnlyText", Text1, 0, false, false, Text1, 0, 0, 0},
        {"BeginsWithEmptyLine", "\r\n" + R1 + R2 + R3, 0, false, false, "\r\n" + R1 + R2 + R3, 0, 0,
         0},
        {"TextBeforeRoutingLines", "Hi\r\n" + R1 + R2 + R3, 0, false, false,
         "Hi\r\n" + R1 + R2 + R3, 0, 0, 0},
        {"LowerCaseIsNoRoutingLine", "r:x\r\n" + R1 + R2, 0, false, false, "r:x\r\n" + R1 + R2, 0,
         0, 0},
        {"LastLineWithoutLineFeed", R1 + R2 + Open, 0, false, true, Open, 2, (R1 + R2).size(), 1},
        {"LastLineWithoutLineFeedCountHeader", R1 + R2 + Open, 0, true, true,
         countLine((R1 + R2).size(), 2) + Open, 2, (R1 + R2).size(), 1},
        {"KeptBlockHoldsAllLines", R1 + R2 + R3 + Text1, 5, false, false, R1 + R2 + R3 + Text1, 0,
         0, 0},
        {"KeptBlockHoldsAllLinesExactly", R1 + R2 + R3 + Text1, 3, true, false,
         R1 + R2 + R3 + Text1, 0, 0, 0},
        {"KeptBlockOneShort", R1 + R2 + R3 + Text1, 2, false, true, R1 + R2 + R3 + Text1, 2,
         (R1 + R2).size(), 1},
        {"EmptyBody", "", 0, false, false, "", 0, 0, 1},
        // The kept block is read by the line file's rules: bytes 0 dropped, a byte 26 the end.
        {"KeptLineDropsItsZeroBytes", std::string("R:a\0b\r\n", 7) + R2 + R3 + Text1, 1, false,
         true, "R:ab\r\n" + R3 + Text1, 2, 7 + R2.size(), 1},
        {"EndMarkEndsTheKeptBlock", R1 + R2 + "R:x\x1ay\r\n" + R3 + Text1, 3, false, true,
         R1 + R2 + "R:x\r\n" + R3 + Text1, 3, (R1 + R2).size() + 7, 1},
    };
}

class BodyStripTest : public StripFixture, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyStripTest, StripsTheTopRoutingLines) {
    const BodyCase& c = GetParam();
    run.options.keepHeaderLines = c.keep;
    run.options.addCountHeader = c.countHeader;
    run.counters.processedCount = 7;
    writeBody(1234, c.body);

    const StripOutcome outcome = strip("1234");

    EXPECT_EQ(bodyOf(1234), c.newBody);
    EXPECT_EQ(outcome.stripped, c.stripped);
    EXPECT_EQ(run.counters.processedCount, 7 + c.countAdded);
    EXPECT_EQ(bodyDirListing(), "BB1234.MSG\n");
    if (c.stripped) {
        EXPECT_EQ(outcome.headersRemoved, c.headersRemoved);
        EXPECT_EQ(outcome.bytesRemoved, static_cast<float>(c.bytesRemoved));
        EXPECT_EQ(outcome.bodyCopy, c.body.substr(0, static_cast<std::size_t>(c.bytesRemoved)));
        EXPECT_EQ(outcome.newLength, static_cast<std::int32_t>(c.newBody.size()));
    }
    EXPECT_FALSE(run.files.isOpen(secondChannel));
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyStripTest, ::testing::ValuesIn(bodyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StripFixture, MoreThanHundredLinesLoseTheFirstHundredAndKeepTheHundredth) {
    std::vector<std::string> lines;
    std::string body;
    for (int i = 1; i <= 105; ++i) {
        lines.push_back("R:930115/1200Z @:N" + std::to_string(i) + "BBS.#X.USA.NA\r\n");
        body += lines.back();
    }
    std::string removed;
    for (int i = 0; i < 99; ++i) {
        removed += lines[static_cast<std::size_t>(i)];
    }
    writeBody(77, body + Text1);

    const StripOutcome outcome = strip("77");

    ASSERT_TRUE(outcome.stripped);
    EXPECT_EQ(bodyOf(77), body.substr(removed.size()) + Text1);
    EXPECT_EQ(outcome.headersRemoved, 99);
    EXPECT_EQ(outcome.bytesRemoved, static_cast<float>(removed.size()));
}

TEST_F(StripFixture, MissingBodyKeepsTheCount) {
    const StripOutcome outcome = strip("4711");
    EXPECT_FALSE(outcome.stripped);
    EXPECT_EQ(run.counters.processedCount, 1);
    EXPECT_EQ(bodyDirListing(), "");
}

TEST_F(StripFixture, BodyPathIsBodyDirectoryAndNumber) {
    EXPECT_EQ(bodyFilePath(run.params.bodyDir, "1234"), "MSG\\BB1234.MSG");
}

FailureCode failureOf(RunState& run, const char* number) {
    try {
        prepareStrippedBody(run, number);
    } catch (const Failure& failure) {
        run.files.closeAllQuietly();
        return failure.code();
    }
    ADD_FAILURE() << "no failure raised";
    return FailureCode::badArgument;
}

// A text holds at most 32767 characters, and the three routing lines take this body past that.
TEST_F(StripFixture, BodyLongerThanATextFailsWithOverflowAndStaysWhole) {
    const std::string body = R1 + R2 + R3 + std::string(32767, 'x');
    writeBody(5, body);
    EXPECT_EQ(failureOf(run, "5"), FailureCode::overflow);
    EXPECT_EQ(bodyOf(5), body);
}

// Here the first line alone has 32769 characters, which fails with a different code from a long
// body made of shorter lines.
TEST_F(StripFixture, FirstLineLongerThanATextFailsWithBadArgument) {
    const std::string body = "R:" + std::string(32767, 'x');
    writeBody(5, body);
    EXPECT_EQ(failureOf(run, "5"), FailureCode::badArgument);
    EXPECT_EQ(bodyOf(5), body);
}

// The body has exactly 32767 characters and can be read. R1 and R2 are cut and written back as the
// kept block, and the count line on top of that makes the new body too long. The failure has to
// come before the old file is replaced.
TEST_F(StripFixture, RewriteLongerThanATextFailsWithBadArgumentAndStaysWhole) {
    run.options.keepHeaderLines = 2;
    run.options.addCountHeader = true;
    const std::string top = R1 + R2 + R3;
    const std::string body = top + std::string(32767 - top.size(), 'x');
    writeBody(5, body);
    EXPECT_EQ(failureOf(run, "5"), FailureCode::badArgument);
    EXPECT_EQ(bodyOf(5), body);
    EXPECT_EQ(bodyDirListing(), "BB5.MSG\n");
}

}  // namespace
}  // namespace velkor::test
