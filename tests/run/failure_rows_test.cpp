// Every failure code's row, pinned through the failure handler: the console's line, the
// line on standard error (its meaning where the host gave no words, what is added for the
// message index, the consequence for the body of the message in hand) and what becomes of
// the count of files processed.
#include "run/failure_rows.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/consoles/transcript_console.hpp"
#include "run/failure_handler.hpp"
#include "support/fixed_clock.hpp"
#include "support/memory_file_system.hpp"

namespace velkor::test {
namespace {

const std::string body = "MSGS\\BB4839.MSG";
const std::string lookedAgain = "VELK.001 not rewritten, its messages are looked at again next run";
const std::string tooLong =
    "VELK.001 not rewritten, and it stops at this message on every run while the body is so "
    "long";
const std::string untilReplaced =
    "VELK.001 not rewritten, and it stops at this message on every run until the body can be "
    "replaced: let this user write it (chmod u+w, chattr -i) or run velkor as its owner";
const std::string ioError = "input or output error";

struct RowCase {
    FailureCode code;
    std::string console;  // for a failure of the body of message 4839
    std::string meaning;
    bool countKept;
    std::string ofTheIndex;
    std::string ofTheBody;
};

std::string errorLine(int number) {
    return "Error # " + std::to_string(number) + " Msg.# 4839 Aborted ";
}

const std::vector<RowCase> rowCases{
    {FailureCode::badArgument, errorLine(5), "an argument out of range", false, "", lookedAgain},
    {FailureCode::overflow, errorLine(6), "a number too large", false, "", tooLong},
    {FailureCode::badFileNameOrNumber, errorLine(52), "bad file name or number", false, "",
     lookedAgain},
    {FailureCode::fileNotFound, " File not found ", "file not found", true,
     ", and it is not made (check MSG_FILE in PARMS.BB)", lookedAgain},
    {FailureCode::badFileMode, errorLine(54), "bad file mode", false, "", lookedAgain},
    {FailureCode::fileAlreadyOpen, errorLine(55), "file already open", false, "", lookedAgain},
    {FailureCode::deviceIoError, errorLine(57), ioError, false, "", lookedAgain},
    {FailureCode::diskFull, errorLine(61), ioError, false, "", lookedAgain},
    {FailureCode::inputPastEnd, errorLine(62), "input past the end of the file", false, "",
     lookedAgain},
    {FailureCode::badRecordNumber, errorLine(63), "bad record number", false, "", lookedAgain},
    {FailureCode::badFileName, errorLine(64), ioError, false, "", lookedAgain},
    {FailureCode::tooManyFiles, errorLine(67), ioError, false, "", lookedAgain},
    {FailureCode::deviceUnavailable, errorLine(68), ioError, false, "", lookedAgain},
    {FailureCode::permissionDenied, errorLine(70), ioError, false, "", untilReplaced},
    {FailureCode::diskNotReady, errorLine(71), ioError, false, "", lookedAgain},
    {FailureCode::diskMediaError, errorLine(72), ioError, false, "", lookedAgain},
    {FailureCode::pathFileAccessError, errorLine(75), ioError, false, "", untilReplaced},
    {FailureCode::pathNotFound, "Can't find the path to " + body + " Velkor aborting ! ",
     "path not found", true, "", lookedAgain},
};

// What the handler wrote on the console and on standard error for the failure, and the
// count of files processed after it (7 before).
struct Told {
    std::string console;
    std::string errors;
    float processed;
};

Told handled(const Failure& failure, RunStep step) {
    MemoryFileSystem fs;
    std::ostringstream console;
    std::ostringstream errors;
    TranscriptConsole transcript(console);
    FixedClock clock({2026, 12, 22, 10, 0, 0, 0});
    RunState run(fs, transcript, clock);
    run.errors = &errors;
    run.params.indexFile = "MSGS.IDX";
    run.params.bodyDir = "MSGS\\";
    run.options.configFiles = {"VELK.001"};
    run.configIndex = 1;
    run.step = step;
    run.counters.msgNumberText = "4839";
    run.counters.processedCount = 7;
    handleFailure(run, failure);
    return {console.str(), errors.str(), run.counters.processedCount};
}

TEST(FailureRows, EachCodesRowIsWhatTheHandlerTells) {
    for (const RowCase& row : rowCases) {
        const int number = numberOf(row.code);
        SCOPED_TRACE(number);
        const Told ofBody = handled(Failure(row.code, body), RunStep::configuration);
        EXPECT_EQ(ofBody.console, "\a" + row.console + "\n\n");
        EXPECT_EQ(ofBody.errors, "velkor: " + body + ": " + row.meaning + " (Error # " +
                                     std::to_string(number) + " at msg. #4839; " + row.ofTheBody +
                                     ")\n");
        EXPECT_EQ(ofBody.processed, row.countKept ? 7 : 0);

        const Told ofIndex = handled(Failure(row.code, "MSGS.IDX"), RunStep::starting);
        EXPECT_EQ(ofIndex.errors, "velkor: MSGS.IDX: " + row.meaning + row.ofTheIndex +
                                      " (Error # " + std::to_string(number) +
                                      "; the report is not started)\n");

        // The host's own words stand in place of the meaning.
        const Told withWords =
            handled(Failure(row.code, "VELK.OUT", {"/bbs/VELK.OUT", "Disk quota exceeded"}),
                    RunStep::configuration);
        EXPECT_EQ(withWords.errors,
                  "velkor: VELK.OUT (host path /bbs/VELK.OUT): Disk quota "
                  "exceeded (Error # " +
                      std::to_string(number) + " at msg. #4839; " + lookedAgain + ")\n");
    }
}

// Each code that has a row of its own is in the table above.
TEST(FailureRows, EveryRowIsPinned) {
    for (int number = 1; number < 256; ++number) {
        const auto code = static_cast<FailureCode>(number);
        const bool pinned = std::any_of(rowCases.begin(), rowCases.end(),
                                        [code](const RowCase& row) { return row.code == code; });
        EXPECT_EQ(rowOf(code).code == code, pinned) << number;
    }
}

}  // namespace
}  // namespace velkor::test
