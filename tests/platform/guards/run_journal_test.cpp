// The run's journal: its bytes, what a next run makes good from it (each size and entry of
// a body in place, once), and the leftovers of a killed run it removes (only by their
// exact name pattern).

#include "platform/guards/run_journal.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/posix_file_system.hpp"
#include "platform/files/replacement_name.hpp"
#include "support/current_dir.hpp"
#include "support/memory_file_system.hpp"
#include "support/temp_dir.hpp"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using test::MemoryFileSystem;
using test::TempDir;

// Where the second record of an index begins.
constexpr std::uint64_t secondRecord = 272;

// A process id that no process has.
constexpr pid_t deadProcess = 0x3FFFFFF0;

JournalBatch sampleBatch() {
    JournalIntent first{.target = "msg/BB101.MSG",
                        .identity = {2049, 1234567},
                        .temp = "msg/.velkor-77-1.new",
                        .patchFile = "dir with blanks/MSGS.IDX",
                        .patchOffset = 277,
                        .patch = std::string("\x10\x00\x00\x00", 4),
                        .guardOffset = secondRecord,
                        .guard = std::string("\x65\x00", 2)};
    JournalIntent second = first;
    second.target = "msg/BB102.MSG\nwith a line feed";
    second.patchOffset = 549;
    return {{first, second},
            {{.file = "VELK.OUT",
              .identity = {2049, 99},
              .lengthBefore = 40,
              .writtenFrom = 38,
              .overwritten = "\x1a\x1a",
              .writes = {{38, "entry one\r\n"}, {49, std::string("entry\0two\r\n", 11)}}}}};
}

TEST(JournalFormatTest, BatchesReadBackAndATornRecordIsNeverTrusted) {
    const JournalBatch one = sampleBatch();
    JournalBatch two = sampleBatch();
    two.appends.clear();
    const std::string header = journalHeader();
    const std::string first = header + encodeJournalBatch(one);
    const std::string bytes = first + encodeJournalBatch(two);
    std::vector<JournalBatch> read;
    ASSERT_EQ(decodeJournal(bytes, read), JournalState::idle);
    EXPECT_EQ(read, (std::vector<JournalBatch>{one, two}));
    // Cut anywhere, the journal holds the whole records before the cut and no other.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const JournalState state = decodeJournal(bytes.substr(0, cut), read);
        EXPECT_EQ(state, cut < header.size() ? JournalState::torn : JournalState::idle) << cut;
        EXPECT_EQ(read.size(), cut < first.size() ? 0u : 1u) << cut;
    }
    std::string flipped = bytes;
    flipped[header.size() + 30] ^= 1;
    EXPECT_EQ(decodeJournal(flipped, read), JournalState::idle);
    EXPECT_TRUE(read.empty());
}

// A record's bytes followed by their check, as the journal writes it (64-bit FNV-1a in hex).
std::string withCheck(const std::string& record) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : record) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char hex[17] = {};
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(hash));
    return record + "check " + hex + "\n";
}

// A record whose check holds but whose lengths or numbers are spelled with a leading zero,
// as no run writes them, is not trusted: every record read has the one spelling its
// encoding gives.
TEST(JournalFormatTest, ANumberSpelledOtherwiseThanWrittenIsNotTrusted) {
    const std::string record = encodeJournalBatch(sampleBatch());
    const std::string unchecked = record.substr(0, record.rfind("check "));
    ASSERT_EQ(withCheck(unchecked), record);
    const struct {
        std::string written;
        std::string respelled;
    } cases[] = {
        {"13:msg/BB101.MSG ", "013:msg/BB101.MSG "},  // a field's length
        {"3:277 ", "4:0277 "},                        // a number
    };
    for (const auto& c : cases) {
        std::string respelled = unchecked;
        const std::size_t at = respelled.find(c.written);
        ASSERT_NE(at, std::string::npos) << c.written;
        respelled.replace(at, c.written.size(), c.respelled);
        std::vector<JournalBatch> read;
        EXPECT_EQ(decodeJournal(journalHeader() + withCheck(respelled), read), JournalState::idle);
        EXPECT_TRUE(read.empty()) << c.respelled;
    }
}

TEST(JournalFormatTest, WhatAFileOfTheJournalsNameHolds) {
    const struct {
        std::string bytes;
        JournalState state;
    } cases[] = {
        {"", JournalState::torn},
        {std::string(4096, '\0'), JournalState::torn},
        {"VELKOR JOUR", JournalState::torn},
        {"VELKOR JOURNAL 2" + std::string(100, '\0'), JournalState::torn},
        {journalHeader() + std::string(100, '\0'), JournalState::idle},
        {"LAST_MSG = 5\r\n", JournalState::foreign},
        {"the sysop's notes" + std::string(10, '\0'), JournalState::foreign},
    };
    for (const auto& c : cases) {
        std::vector<JournalBatch> read;
        EXPECT_EQ(decodeJournal(c.bytes, read), c.state) << c.bytes.substr(0, 20);
        EXPECT_TRUE(read.empty());
    }
}

// A journal left by the version before holds intents under one check, and no entries.
TEST(JournalFormatTest, TheJournalOfTheVersionBeforeIsRead) {
    using namespace std::string_literals;
    std::string whole =
        "VELKOR JOURNAL 1\nintent 6:BB.MSG 1:7 1:8 5:T.new 7:MSG.IDX 3:277 4:\x10\0\0\0 "
        "3:272 2:e\0 \ncheck "s;
    const std::string lines = whole.substr(17, whole.size() - 17 - 6);
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : lines) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(hash));
    whole += std::string(hex) + "\n";
    std::vector<JournalBatch> read;
    ASSERT_EQ(decodeJournal(whole, read), JournalState::idle);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].intents.size(), 1u);
    EXPECT_EQ(read[0].intents[0].target, "BB.MSG");
    EXPECT_EQ(read[0].intents[0].identity, (FileIdentity{7, 8}));
    EXPECT_EQ(read[0].intents[0].patch, std::string("\x10\0\0\0", 4));
}

// The files a record may name in a base at dir: MSGS.IDX, VELK.OUT, VELKOR.LOG and the
// bodies BB<n>.MSG, all in dir.
JournalScope scopeIn(const std::string& dir) {
    JournalScope scope{.indexFile = dir + "/MSGS.IDX",
                       .bodyDir = dir,
                       .reportFile = dir + "/VELK.OUT",
                       .logFile = dir + "/VELKOR.LOG",
                       .index = {272, 5, 4, 0, 2},
                       .bodyPaths = {}};
    scope.bodyPaths = [dir](std::string_view field) {
        const unsigned number =
            static_cast<unsigned char>(field[0]) + 256u * static_cast<unsigned char>(field[1]);
        return std::vector<std::string>{dir + "/BB" + std::to_string(number) + ".MSG"};
    };
    return scope;
}

// The message number field of message n.
std::string numberField(int n) {
    return std::string{static_cast<char>(n & 0xff), static_cast<char>(n >> 8)};
}

// The start of a journal in a base held in memory.
class JournalStartTest : public ::testing::Test {
protected:
    JournalStartTest() {
        files.makeDir("/bbs/msg");
        files.setCurrentDirectory("/bbs");
    }
    FailureCode start(JournalStart& found) {
        RunJournal journal(files);
        const FailureCode code = journal.start(scopeIn("/bbs"), {"/bbs/msg"}, found).code;
        EXPECT_EQ(journal.active(), code == FailureCode::none);
        return code;
    }

    MemoryFileSystem files;
};

TEST(JournalHealOnDiskTest, OnlyTheReplacementsRenamedGetTheirSizesAndEntries) {
    TempDir dir;
    std::string records(3 * secondRecord, '\0');
    for (int i = 1; i <= 3; ++i) {
        records.replace((i - 1) * secondRecord, 2, numberField(i));
    }
    dir.write("bbs/MSGS.IDX", records);
    dir.write("bbs/VELK.OUT", "head\x1a\x1a");
    PosixFileSystem disk;
    const std::string bbs = dir.pathOf("bbs");
    const auto identity = [&](const std::string& path) {
        FileHandle file;
        FileIdentity id;
        EXPECT_EQ(disk.openHostFile(path, OpenMode::readExisting, file), FailureCode::none);
        EXPECT_EQ(disk.identityOf(file, id), FailureCode::none);
        return id;
    };
    JournalBatch batch;
    batch.appends.push_back({.file = bbs + "/VELK.OUT",
                             .identity = identity(bbs + "/VELK.OUT"),
                             .lengthBefore = 6,
                             .writtenFrom = 4,
                             .overwritten = "\x1a\x1a",
                             .writes = {{4, "one\r\n"}, {9, "two\r\n"}, {14, "three\r\n"}}});
    for (int i = 1; i <= 3; ++i) {
        const std::string temp = bbs + "/" + replacementName(deadProcess, i);
        dir.write("bbs/" + replacementName(deadProcess, i), "new body " + std::to_string(i));
        dir.write("bbs/BB" + std::to_string(i) + ".MSG", "old body");
        batch.intents.push_back({.target = bbs + "/BB" + std::to_string(i) + ".MSG",
                                 .identity = identity(temp),
                                 .temp = temp,
                                 .patchFile = bbs + "/MSGS.IDX",
                                 .patchOffset = (i - 1) * secondRecord + 5,
                                 .patch = std::string(4, static_cast<char>('0' + i)),
                                 .guardOffset = (i - 1) * secondRecord,
                                 .guard = numberField(i)});
    }
    // Killed after the renames of 1 and 2 and in the middle of the report's entries.
    for (int i = 1; i <= 2; ++i) {
        fs::rename(dir.pathOf("bbs/" + replacementName(deadProcess, i)),
                   dir.pathOf("bbs/BB" + std::to_string(i) + ".MSG"));
    }
    dir.write("bbs/VELK.OUT", "headone\r\ntw");
    dir.write("bbs/.velkor-journal", journalHeader() + encodeJournalBatch(batch));

    test::CurrentDir inside(bbs);
    RunJournal journal(disk);
    JournalStart found;
    ASSERT_EQ(journal.start(scopeIn(bbs), {bbs}, found), FailureCode::none);
    EXPECT_TRUE(found.lastRunUnfinished);
    EXPECT_EQ(found.sizes, 2u);
    EXPECT_EQ(found.reportEntries, 2u);
    EXPECT_EQ(dir.read("bbs/VELK.OUT"), "headone\r\ntwo\r\n");
    const std::string index = dir.read("bbs/MSGS.IDX");
    EXPECT_EQ(index.substr(5, 4), "1111");
    EXPECT_EQ(index.substr(secondRecord + 5, 4), "2222");
    EXPECT_EQ(index.substr(2 * secondRecord + 5, 4), std::string(4, '\0'));
    EXPECT_EQ(dir.read("bbs/BB3.MSG"), "old body");
    EXPECT_FALSE(dir.exists("bbs/" + replacementName(deadProcess, 3)));
    EXPECT_EQ(dir.read("bbs/.velkor-journal"), journalHeader());
    journal.finish();
    EXPECT_FALSE(dir.exists("bbs/.velkor-journal"));
}

// A journal cut short is started anew with nothing made good; a file of that name that is
// not a journal is left alone and refused.
TEST_F(JournalStartTest, ATornJournalIsStartedAnewAndAForeignOneLeftAlone) {
    const struct {
        std::string bytes;
        FailureCode code;
        bool torn;
    } cases[] = {
        {std::string(300, '\0'), FailureCode::none, true},
        {"VELKOR JOURNAL", FailureCode::none, true},
        {"", FailureCode::none, true},
        {journalHeader(), FailureCode::none, false},
        {"the sysop's notes", FailureCode::pathFileAccessError, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        files.write("/bbs/.velkor-journal", c.bytes);
        JournalStart found;
        EXPECT_EQ(start(found), c.code);
        EXPECT_EQ(found.torn, c.torn);
        EXPECT_EQ(files.read("/bbs/.velkor-journal"),
                  c.code == FailureCode::none ? journalHeader() : c.bytes);
    }
    files.erase("/bbs/.velkor-journal");
    files.makeDir("/bbs/.velkor-journal");
    JournalStart found;
    EXPECT_EQ(start(found), FailureCode::pathFileAccessError);
}

TEST(LeftoverReplacementsTest, OnlyThePatternOfARunNoLongerAliveGoes) {
    TempDir dir;
    const std::string dead = replacementName(deadProcess, 7);
    const std::string alive = replacementName(::getppid(), 7);
    for (const std::string& name : {dead, alive, std::string("VELKOR.$$$"), dead + "~",
                                    std::string(".velkor-journal"), std::string("bb1.msg")}) {
        dir.write(name, "x");
    }
    dir.makeDir(replacementName(deadProcess, 8));
    PosixFileSystem disk;
    disk.removeLeftoverReplacements(dir.path());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {
        alive,        dead + "~", ".velkor-journal", replacementName(deadProcess, 8),
        "VELKOR.$$$", "bb1.msg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace velkor
