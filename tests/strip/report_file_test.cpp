#include "strip/report_file.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "strip/activity_log.hpp"
#include "strip/strip_fixture.hpp"

namespace velkor::test {
namespace {

const std::string openingLines = "SP N0CALL < N0CALL\r\nVelkor report >\r\n\r\n";

// The path is given whole, while the entries below name just VELK.001, so the directory has to be
// taken off.
StripConfig configVelk001() {
    StripConfig config;
    config.configPath = "C:\\VELKOR\\VELK.001";
    config.leftAddr = "ALL";
    return config;
}

TEST_F(StripFixture, StartReportWritesTheOpeningLinesAnew) {
    fs.write("VELK.OUT", "an old report that is longer than the new one\r\n");
    startReport(run);
    EXPECT_EQ(fs.read("VELK.OUT"), openingLines);
    EXPECT_FALSE(run.files.isOpen(reportChannel));
}

// After a run that did not finish: its report stays once its opening lines are whole; one
// that holds less of them (a kill or a power cut while it was begun) holds no entry yet,
// and is begun anew.
TEST_F(StripFixture, StartReportKeepsTheLastRunsReportOnlyWithItsOpeningLines) {
    // The third case lacks just the final line feed, 38 of 39 bytes, and is begun anew. The last
    // ends inside an entry and is kept as it is, since the opening lines alone decide.
    const struct {
        const char* left;
        std::string expected;
    } cases[] = {
        {"", openingLines},
        {"SP N0CALL < N0CALL\r\n", openingLines},
        {"SP N0CALL < N0CALL\r\nVelkor report >\r\n\r", openingLines},
        {"SP N0CALL < N0CALL\r\nVelkor report >\r\n\r\n", openingLines},
        {"SP N0CALL < N0CALL\r\nVelkor report >\r\n\r\nVelkor removed",
         openingLines + "Velkor removed"},
    };
    for (const auto& c : cases) {
        fs.write("VELK.OUT", c.left);
        run.keepReport = true;
        startReport(run);
        EXPECT_EQ(fs.read("VELK.OUT"), c.expected) << c.left;
    }
}

struct EntryCase {
    const char* name;
    float headers;
    bool countHeader;
    const char* leftAddr;
    const char* rightAddr;
    const char* entry;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

// The address is the left side, an @ and the right side, so "ALL" and "" give ALL@, while "" and
// "WW" give @WW. One header takes the singular, and the line about the strip count depends on the
// option alone.
const EntryCase entryCases[] = {
    {"ExampleWithCountHeader", 4, true, "ALL", "",
     "Velkor removed  4  headers from msg. #1234 at 14:05:33 on 01-15-1993\r\n"
     "Velkor file VELK.001 Address ( ALL@ ) Match #1 ( * ) Type(s) ( B )\r\n"
     "Velkor added  1  header with strip count, left originating\r\n"
     "\r\n"},
    {"OneHeaderWithoutCountHeader", 1, false, "", "WW",
     "Velkor removed  1  header from msg. #1234 at 14:05:33 on 01-15-1993\r\n"
     "Velkor file VELK.001 Address ( @WW ) Match #1 ( * ) Type(s) ( B )\r\n"
     "\r\n"},
};

class ReportEntryTest : public StripFixture, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ReportEntryTest, MakesOneEntry) {
    const EntryCase& c = GetParam();
    run.options.addCountHeader = c.countHeader;
    StripConfig config = configVelk001();
    config.leftAddr = c.leftAddr;
    config.rightAddr = c.rightAddr;
    const Text number = "1234", subject = "*", type = "B";

    EXPECT_EQ(reportEntryText(run, reportFactsOf(number, c.headers, config, subject, type)),
              c.entry);
}

INSTANTIATE_TEST_SUITE_P(Entries, ReportEntryTest, ::testing::ValuesIn(entryCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FinishCase {
    const char* name;
    std::size_t length;
    bool kept;
};

void PrintTo(const FinishCase& c, std::ostream* os) {
    *os << c.name;
}

// The opening lines take 39 bytes here. The limit itself counts as long enough: 59 bytes are
// deleted, 60 are kept.
const FinishCase finishCases[] = {
    {"OpeningLinesOnly", openingLines.size(), false},
    {"FiftyNineBytes", 59, false},
    {"SixtyBytes", 60, true},
};

class FinishReportTest : public StripFixture, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishReportTest, DeletesAReportShorterThanSixtyBytes) {
    const FinishCase& c = GetParam();
    // The 39 opening bytes and 60 more make 99, enough to cut each of the three lengths from.
    const std::string report = (openingLines + std::string(60, 'x')).substr(0, c.length);
    fs.write("VELK.OUT", report);
    finishReport(run);
    EXPECT_EQ(fs.exists("VELK.OUT"), c.kept);
    if (c.kept) {
        EXPECT_EQ(fs.read("VELK.OUT"), report);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FinishReportTest, ::testing::ValuesIn(finishCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Finishing without a report must neither fail nor create one.
TEST_F(StripFixture, FinishReportWithoutAReportLeavesNone) {
    finishReport(run);
    EXPECT_FALSE(fs.exists("VELK.OUT"));
}

TEST_F(StripFixture, LogEntryHoldsTheRemovedRoutingLines) {
    const std::string removed = "R:930115/1405Z @:N0CALL.#REG\r\nR:930115/1350Z @:KA1BBS\r\n";
    StripOutcome outcome;
    outcome.stripped = true;
    outcome.headersRemoved = 2;
    outcome.bytesRemoved = static_cast<float>(removed.size());
    outcome.bodyCopy = removed + "R:930114/2100Z @:N4DEF\r\n\r\nText\r\n";
    IndexRecord record;
    record.toAddr = "ALL";
    record.fromCall = "N4DEF";

    EXPECT_EQ(logEntryText(run, outcome, record, "1234"),
              "The following  2  header(s) removed from message #1234\r\n"
              "To ALL From N4DEF At 14:05:33 on 01-15-1993 By Velkor V2.12D\r\n" +
                  removed + "\r\n\r\n");
}

}  // namespace
}  // namespace velkor::test
