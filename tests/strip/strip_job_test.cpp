#include "strip/strip_job.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "core/failure.hpp"
#include "strip/report_file.hpp"
#include "strip/strip_fixture.hpp"
#include "support/fault_injection.hpp"
#include "support/message_base.hpp"

namespace velkor::test {
namespace {

const std::string R1 = "R:930115/1405Z @:N0CALL.#REG.ST.USA.NA #:4711\r\n";
const std::string R2 = "R:930115/1350Z @:KA1BBS.#WMA.MA.USA.NA #:812\r\n";
const std::string R3 = "R:930114/2100Z 1234@N4DEF.#ATL.GA.USA.NA BID:1234_N4DEF\r\n";
const std::string Text1 = "\r\nHello all,\r\nthe text.\r\n";
const std::string openingLines = "SP N0CALL < N0CALL\r\nVelkor report >\r\n\r\n";

// A message base with message 1234 as record 2, and the hand-over that selects it.
class StripJobTest : public StripFixture {
protected:
    StripJobTest() {
        message.number = 1234;
        message.from = "N4DEF";
        message.body = R1 + R2 + R3 + Text1;
        writeMessageBase(fs, {message});
        run.params.indexFile = "MSGS.IDX";
        run.counters.msgNumberText = "1234";
        config.configPath = "VELK.001";
        config.leftAddr = "ALL";
        record = indexRecordOf(message);
    }

    // A batch of one: the body is put in place before the hand-over returns.
    bool handOver(RunState& state) {
        BodyBatch batch(state.files.fileSystem(), BatchLimits{.bodies = 1, .milliseconds = 0});
        return StripJob(batch).handOver(
            state, HandOver{record, state.counters.msgNumberText, 2, config, subject, type, 1, 0});
    }

    std::string indexWithSize(std::size_t size) {
        Message sized = message;
        sized.recordedSize = static_cast<int>(size);
        return indexFileBytes({sized});
    }

    Message message;
    IndexRecord record;
    StripConfig config;
    const Text subject = "*";
    const Text type = "B";
};

TEST_F(StripJobTest, StripsCorrectsTheIndexAndWritesReportAndLog) {
    run.options.writeLog = true;
    startReport(run);

    EXPECT_TRUE(handOver(run));

    const std::string newBody = R3 + Text1;
    EXPECT_EQ(bodyOf(1234), newBody);
    EXPECT_EQ(fs.read("MSGS.IDX"), indexWithSize(newBody.size()));
    EXPECT_EQ(fs.read("VELK.OUT"),
              openingLines +
                  "Velkor removed  2  headers from msg. #1234 at 14:05:33 on 01-15-1993\r\n"
                  "Velkor file VELK.001 Address ( ALL@ ) Match #1 ( * ) Type(s) ( B )\r\n"
                  "\r\n");
    EXPECT_EQ(fs.read("VELKOR.LOG"),
              "The following  2  header(s) removed from message #1234\r\n"
              "To ALL From N4DEF At 14:05:33 on 01-15-1993 By Velkor V2.12D\r\n" +
                  R1 + R2 + "\r\n\r\n");
    EXPECT_TRUE(run.preview.empty());
}

TEST_F(StripJobTest, WithoutOptionLTheLogIsNotTouched) {
    startReport(run);
    EXPECT_TRUE(handOver(run));
    EXPECT_FALSE(fs.exists("VELKOR.LOG"));
}

TEST_F(StripJobTest, BodyLeftAloneWritesNothingElse) {
    run.options.addCountHeader = true;
    message.body = R1 + R2 + Text1;
    writeMessageBase(fs, {message});
    const std::string index = fs.read("MSGS.IDX");

    EXPECT_FALSE(handOver(run));

    EXPECT_EQ(bodyOf(1234), message.body);
    EXPECT_EQ(fs.read("MSGS.IDX"), index);
    EXPECT_FALSE(fs.exists("VELK.OUT"));
    EXPECT_EQ(run.counters.processedCount, 0);
}

// A preview does the whole work (on a file system that keeps it in memory) and also
// notes what was taken off.
TEST_F(StripJobTest, PreviewNotesTheMessage) {
    run.dryRun = true;
    startReport(run);

    EXPECT_TRUE(handOver(run));

    ASSERT_EQ(run.preview.size(), 1u);
    EXPECT_EQ(run.preview[0].msgNumberText(), "1234");
    EXPECT_EQ(run.preview[0].headersRemoved, 2);
    EXPECT_EQ(run.preview[0].bytesRemoved, static_cast<float>((R1 + R2).size()));
    EXPECT_EQ(run.counters.processedCount, 1);
}

struct RewriteFault {
    const char* name;
    FileOpKind on;
    FailureCode code;
};

void PrintTo(const RewriteFault& c, std::ostream* os) {
    *os << c.name;
}

const RewriteFault rewriteFaults[] = {
    {"WriteFails", FileOpKind::writeAt, FailureCode::diskFull},
    {"CommitFails", FileOpKind::commitReplace, FailureCode::deviceIoError},
};

class RewriteFaultTest : public StripJobTest, public ::testing::WithParamInterface<RewriteFault> {};

// Whatever step of the rewrite fails, the old body stays whole, no new file is left
// beside it, and the index and the report are not touched.
TEST_P(RewriteFaultTest, LeavesTheOldBodyWhole) {
    const RewriteFault& fault = GetParam();
    startReport(run);
    const std::string index = fs.read("MSGS.IDX");
    FaultPlan plan{.failAt = 1, .code = fault.code, .failKind = fault.on};
    FaultInjection failing(fs, plan);
    RunState faulty(failing, console, clock);
    faulty.params = run.params;
    faulty.counters.msgNumberText = run.counters.msgNumberText;

    try {
        handOver(faulty);
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), fault.code);
    }
    faulty.files.closeAllQuietly();

    EXPECT_EQ(bodyOf(1234), message.body);
    EXPECT_EQ(bodyDirListing(), "BB1234.MSG\n");
    EXPECT_EQ(fs.read("MSGS.IDX"), index);
    EXPECT_EQ(fs.read("VELK.OUT"), openingLines);
}

INSTANTIATE_TEST_SUITE_P(Faults, RewriteFaultTest, ::testing::ValuesIn(rewriteFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::test
