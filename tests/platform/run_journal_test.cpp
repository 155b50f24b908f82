// The run's journal: its bytes, what a next run makes good from it, and the leftovers
// of a killed run it removes (only by their exact name pattern).

#include "platform/run_journal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/replacement_name.hpp"
#include "support/temp_dir.hpp"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Where the second record of an index begins, and its size field.
constexpr std::uint64_t secondRecord = 272;
constexpr std::uint64_t secondSizeField = secondRecord + 5;

// A process id that no process has.
constexpr pid_t deadProcess = 0x3FFFFFF0;

// The lengths of the patch and the guard are given because both contain NUL bytes, which would
// otherwise end the strings early.
JournalIntent sampleIntent() {
    return {.target = "msg/BB101.MSG",
            .device = 2049,
            .inode = 1234567,
            .temp = "msg/.velkor-77-1.new",
            .patchFile = "dir with blanks/MSGS.IDX",
            .patchOffset = 277,
            .patch = std::string("\x10\x00\x00\x00", 4),
            .guardOffset = secondRecord,
            .guard = std::string("\x65\x00", 2)};
}

TEST(RunJournalTest, IntentsReadBackAndATornOneIsNeverTrusted) {
    JournalIntent second = sampleIntent();
    // A line feed inside a field must not be taken for the end of the intent.
    second.target = "msg/BB102.MSG\nwith a line feed";
    second.patchOffset = 549;
    const std::vector<JournalIntent> batch = {sampleIntent(), second};
    const std::string bytes = encodeJournal(batch);
    std::vector<JournalIntent> read;
    ASSERT_EQ(decodeJournal(bytes, read), JournalState::intent);
    EXPECT_EQ(read, batch);
    // An empty batch encodes to the bare header, which is how the length of the header is found
    // below. The vector still held two intents, so decoding must also clear it.
    EXPECT_EQ(decodeJournal(encodeJournal({}), read), JournalState::idle);
    EXPECT_TRUE(read.empty());
    const std::string header = encodeJournal({});
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const JournalState state = decodeJournal(bytes.substr(0, cut), read);
        EXPECT_EQ(state, cut < header.size() ? JournalState::foreign : JournalState::idle) << cut;
        // The batch counts as a whole or not at all: even a cut behind the first intent gives back
        // neither of the two.
        EXPECT_TRUE(read.empty()) << cut;
    }
    std::string flipped = bytes;
    // The flipped bit lies behind the header, so the file is still known as a journal and is idle,
    // but its intents are dropped.
    flipped[header.size() + 20] ^= 1;
    EXPECT_EQ(decodeJournal(flipped, read), JournalState::idle);
    EXPECT_EQ(decodeJournal("LAST_MSG = 5\r\n", read), JournalState::foreign);
}

class JournalHealTest : public ::testing::Test {
protected:
    // The fixture stands for the moment just after a rename: the target already holds the new
    // body, and the intent records that file's own device and inode. The index has room for two
    // records, 2 * 272 = 544 bytes, all zero. The size to be written is 8, the length of "new
    // body".
    JournalHealTest() {
        dir.write("msgs.idx", std::string(544, '\0'));
        dir.write("msg/bb101.msg", "new body");
        struct stat info {};
        ::stat(dir.pathOf("msg/bb101.msg").c_str(), &info);
        intent = {.target = dir.pathOf("msg/bb101.msg"),
                  .device = info.st_dev,
                  .inode = info.st_ino,
                  .temp = dir.pathOf("msg/" + replacementName(deadProcess, 1)),
                  .patchFile = dir.pathOf("msgs.idx"),
                  .patchOffset = secondSizeField,
                  .patch = "\x08\x00\x00\x00",
                  .guardOffset = secondRecord,
                  .guard = std::string(2, '\0')};
    }
    // The four bytes at 277 are the size field of the second record, the place that
    // secondSizeField names.
    std::string sizeField() { return dir.read("msgs.idx").substr(277, 4); }

    TempDir dir;
    JournalIntent intent;
};

// The size is written only when the rename was done (the target is the replacement)
// and the record still holds the message.
TEST_F(JournalHealTest, SizeWrittenOnlyWhenTheRenameWasDoneAndTheRecordIsTheSame) {
    static const struct {
        const char* what;
        bool renamed;
        bool sameMessage;
        bool written;
    } cases[] = {
        {"renamed, same record", true, true, true},
        {"killed before the rename", false, true, false},
        {"the record holds another message", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have written the size, so each case begins with a zeroed index.
        dir.write("msgs.idx", std::string(544, '\0'));
        JournalIntent tried = intent;
        // Another inode makes the target look like a file that is not the replacement, as it is
        // when the run was killed before its rename.
        if (!c.renamed) {
            tried.inode += 1;
        }
        // The record begins with zeros in the index, so a guard that begins with 0x65 does not
        // match it.
        if (!c.sameMessage) {
            tried.guard = "\x65\x00";
        }
        // Healing removes the replacement, so it has to be put back for each case.
        dir.write("msg/" + replacementName(deadProcess, 1), "new body");
        healIntent(tried);
        EXPECT_EQ(sizeField(),
                  c.written ? std::string("\x08\x00\x00\x00", 4) : std::string(4, '\0'));
        // The leftover goes in all three cases, also when no size is written, and the target keeps
        // its text.
        EXPECT_FALSE(dir.exists("msg/" + replacementName(deadProcess, 1)));
        EXPECT_EQ(dir.read("msg/bb101.msg"), "new body");
    }
}

// A journal left behind tells the next run that the last one did not finish, and is
// started anew; a file of that name that is not a journal is left alone.
TEST_F(JournalHealTest, StartHealsAndTellsThatTheLastRunDidNotFinish) {
    dir.write("run/.velkor-journal", encodeJournal({intent}));
    RunJournal journal;
    bool unfinished = false;
    std::string detail;
    // A start returns 0 when it succeeds. It heals the intent, reports the unfinished run through
    // its output argument and leaves the bare header in the journal.
    ASSERT_EQ(journal.start(dir.pathOf("run/.velkor-journal"), {}, unfinished, detail), 0);
    EXPECT_TRUE(unfinished);
    EXPECT_EQ(sizeField(), std::string("\x08\x00\x00\x00", 4));
    EXPECT_EQ(dir.read("run/.velkor-journal"), encodeJournal({}));
    journal.finish();
    EXPECT_FALSE(dir.exists("run/.velkor-journal"));

    // The flag is still true from the start before, so this start has to set it to false itself.
    // It finds no journal because finish() removed it.
    RunJournal fresh;
    ASSERT_EQ(fresh.start(dir.pathOf("run/.velkor-journal"), {}, unfinished, detail), 0);
    EXPECT_FALSE(unfinished);
    fresh.finish();

    dir.write("run/.velkor-journal", "the sysop's notes");
    RunJournal foreign;
    // A refused start gives a nonzero result, leaves the journal inactive and does not touch the
    // bytes of the file.
    EXPECT_NE(foreign.start(dir.pathOf("run/.velkor-journal"), {}, unfinished, detail), 0);
    EXPECT_FALSE(foreign.active());
    EXPECT_EQ(dir.read("run/.velkor-journal"), "the sysop's notes");
}

TEST(LeftoverReplacementsTest, OnlyThePatternOfARunNoLongerAliveGoes) {
    TempDir dir;
    const std::string dead = replacementName(deadProcess, 7);
    // The parent process outlives this call, so its replacement counts as one still in use. The
    // name with "~" added shows that the pattern must match to its end.
    const std::string alive = replacementName(::getppid(), 7);
    for (const std::string& name : {dead, alive, std::string("VELKOR.$$$"), dead + "~",
                                    std::string(".velkor-journal"), std::string("bb1.msg")}) {
        dir.write(name, "x");
    }
    // A directory stays even though its name fits the pattern and its process is dead.
    dir.makeDir(replacementName(deadProcess, 8));
    removeLeftoverReplacements(dir.path());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Sorting both lists makes the comparison independent of the order in which the directory is
    // read.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {
        alive,        dead + "~", ".velkor-journal", replacementName(deadProcess, 8),
        "VELKOR.$$$", "bb1.msg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace velkor
