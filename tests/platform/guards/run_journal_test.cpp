// The run's journal: its bytes, what a next run makes good from it (each size and entry of
// a body in place, once), and the leftovers of a killed run it removes (only by their
// exact name pattern).

#include "platform/guards/run_journal.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/posix_file_system.hpp"
#include "platform/files/replacement_name.hpp"
#include "support/current_dir.hpp"
#include "support/fault_injection.hpp"
#include "support/journal_bytes.hpp"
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
    JournalAppend report;
    report.file = "VELK.OUT";
    report.identity = {2049, 99};
    report.lengthBefore = 40;
    report.entries = {{38, 49, "\x1a\x1a"}, {49, 60, ""}};
    report.tailFrom = 58;
    report.tail = std::string("\x1a\0", 2);
    const JournalProgress progress{
        .inHand = 2,
        .scans = {{3, "C:\\BBS\\VELK.003", 0, {{140, 131, 1}}},
                  {2, "C:\\BBS\\VELK.002", 0x42c80000, {{120, 101, 0}, {99, 97, 2}}}},
        .failed = {1}};
    first.msgNumber = 101;
    first.section = 1;
    second.msgNumber = 102;
    second.section = 3;
    return {.generation = 3, .progress = progress, .intents = {first, second}, .appends = {report}};
}

JournalBegin sampleBegin() {
    return {.generation = 3,
            .files = {{"VELK.OUT", {2049, 99}, 40, 38, "\x1a\x1a"}},
            .progress = {.inHand = 1, .scans = {{1, "VELK.001", 0, {}}}, .failed = {}}};
}

std::vector<JournalRecord> recordsOf(const JournalBegin& begin,
                                     const std::vector<JournalBatch>& batches) {
    std::vector<JournalRecord> records{begin};
    for (const JournalBatch& batch : batches) {
        records.push_back(batch);
    }
    return records;
}

TEST(JournalFormatTest, RecordsReadBackAndATornRecordIsNeverTrusted) {
    const JournalBatch one = sampleBatch();
    JournalBatch two = sampleBatch();
    two.appends.clear();
    const std::string header = journalHeader() + encodeJournalBegin(sampleBegin());
    const std::string first = header + encodeJournalBatch(one);
    const std::string bytes = first + encodeJournalBatch(two);
    std::vector<JournalRecord> read;
    ASSERT_EQ(decodeJournal(bytes, read), JournalState::idle);
    EXPECT_EQ(read, recordsOf(sampleBegin(), {one, two}));
    // Cut anywhere, the journal holds the whole records before the cut and no other.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const JournalState state = decodeJournal(bytes.substr(0, cut), read);
        EXPECT_EQ(state, cut < journalHeader().size() ? JournalState::torn : JournalState::idle)
            << cut;
        EXPECT_EQ(read.size(), cut < header.size() ? 0u : cut < first.size() ? 1u : 2u) << cut;
    }
    std::string flipped = bytes;
    flipped[header.size() + 30] ^= 1;
    EXPECT_EQ(decodeJournal(flipped, read), JournalState::idle);
    EXPECT_EQ(read.size(), 1u);
}

// Only the records of the generation begun are read: a record of an earlier generation
// that a power cut left behind the begin record, or one without a begin record, is not.
TEST(JournalFormatTest, OnlyTheGenerationBegunIsRead) {
    JournalBatch earlier = sampleBatch();
    earlier.generation = 2;
    const std::string begin = encodeJournalBegin(sampleBegin());
    std::vector<JournalRecord> read;
    EXPECT_EQ(decodeJournal(journalHeader() + begin + encodeJournalBatch(earlier) +
                                encodeJournalBatch(sampleBatch()),
                            read),
              JournalState::idle);
    EXPECT_EQ(read, recordsOf(sampleBegin(), {}));
    EXPECT_EQ(decodeJournal(journalHeader() + encodeJournalBatch(sampleBatch()), read),
              JournalState::idle);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(decodeJournal(journalHeader() + begin + begin, read), JournalState::idle);
    EXPECT_EQ(read.size(), 1u);
}

// A record's bytes followed by their check, as the journal writes it (64-bit FNV-1a in hex).
std::string withCheck(const std::string& record) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : record) {
        // Where char is signed, a byte of 0x80 or more would be sign-extended without the cast and
        // would change the upper bits of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits hold 64 bits, and one more byte holds the closing NUL. The format pads
    // nothing, so a hash with leading zero digits gives a shorter check.
    char hex[17] = {};
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(hash));
    return record + "check " + hex + "\n";
}

// A record whose check holds but whose lengths or numbers are spelled with a leading zero,
// or whose path shares less with the one before than it could, as no run writes them, is
// not trusted: every record read has the one spelling its encoding gives.
TEST(JournalFormatTest, ANumberSpelledOtherwiseThanWrittenIsNotTrusted) {
    const std::string begun = journalHeader() + encodeJournalBegin(sampleBegin());
    const std::string record = encodeJournalBatch(sampleBatch());
    const std::string unchecked = record.substr(0, record.rfind("check "));
    ASSERT_EQ(withCheck(unchecked), record);
    const struct {
        std::string written;
        std::string respelled;
    } cases[] = {
        {"13:msg/BB101.MSG ", "013:msg/BB101.MSG "},                              // a length
        {"3:277 ", "4:0277 "},                                                    // a number
        {"1:8 22:2.MSG\nwith a line feed ", "1:7 23:02.MSG\nwith a line feed "},  // a path
    };
    for (const auto& c : cases) {
        std::string respelled = unchecked;
        const std::size_t at = respelled.find(c.written);
        ASSERT_NE(at, std::string::npos) << c.written;
        respelled.replace(at, c.written.size(), c.respelled);
        std::vector<JournalRecord> read;
        EXPECT_EQ(decodeJournal(begun + withCheck(respelled), read), JournalState::idle);
        EXPECT_EQ(read.size(), 1u) << c.respelled;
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
        {"VELKOR JOURNAL 3" + std::string(100, '\0'), JournalState::torn},
        {"VELKOR JOURNAL 2" + std::string(100, '\0'), JournalState::torn},
        {journalHeader() + std::string(100, '\0'), JournalState::idle},
        {"LAST_MSG = 5\r\n", JournalState::foreign},
        {"the sysop's notes" + std::string(10, '\0'), JournalState::foreign},
    };
    for (const auto& c : cases) {
        std::vector<JournalRecord> read;
        EXPECT_EQ(decodeJournal(c.bytes, read), c.state) << c.bytes.substr(0, 20);
        EXPECT_TRUE(read.empty());
    }
}

// The field of a record of the versions before: its length, a colon, its bytes, a blank.
std::string field(const std::string& bytes) {
    return std::to_string(bytes.size()) + ":" + bytes + " ";
}

// The path fields of the version before, as it spells them: the length shared with the
// path before and the rest.
std::string pathAfter(const std::string& before, const std::string& path) {
    std::size_t shared = 0;
    while (shared < before.size() && shared < path.size() && before[shared] == path[shared]) {
        ++shared;
    }
    return field(std::to_string(shared)) + field(path.substr(shared));
}

// A journal of the version before: the records of this one without the scan's line, and
// intents without their hand-over.
std::string thirdVersionJournal(const JournalBegin& begin,
                                const std::vector<JournalBatch>& batches) {
    const auto number = [](std::uint64_t n) { return field(std::to_string(n)); };
    std::string begun = "begin " + number(begin.generation) + number(begin.files.size()) + "\n";
    for (const JournalFileState& f : begin.files) {
        begun += "file " + field(f.file) + number(f.identity.device) + number(f.identity.inode) +
                 number(f.length) + number(f.tailFrom) + field(f.tail) + "\n";
    }
    std::string journal = "VELKOR JOURNAL 3\n" + withCheck(begun);
    for (const JournalBatch& batch : batches) {
        std::string record = "batch " + number(batch.generation) + number(batch.intents.size()) +
                             number(batch.appends.size()) + "\n";
        JournalIntent before;
        for (const JournalIntent& i : batch.intents) {
            record += "intent " + pathAfter(before.target, i.target) + number(i.identity.device) +
                      number(i.identity.inode) + pathAfter(before.temp, i.temp) +
                      pathAfter(before.patchFile, i.patchFile) + number(i.patchOffset) +
                      field(i.patch) + number(i.guardOffset) + field(i.guard) + "\n";
            before = i;
        }
        for (const JournalAppend& a : batch.appends) {
            record += "append " + field(a.file) + number(a.identity.device) +
                      number(a.identity.inode) + number(a.lengthBefore) + number(a.entries.size());
            for (const JournalEntry& e : a.entries) {
                record += number(e.offset) + number(e.lengthAfter) + field(e.overwritten);
            }
            record += number(a.tailFrom) + field(a.tail) + "\n";
        }
        journal += withCheck(record);
    }
    return journal;
}

// A journal of the version before reads as its records, with nothing said of the scan; the
// versions before it are retired, and read as no records at all.
TEST(JournalFormatTest, TheVersionBeforeIsReadAndOlderOnesAreRetired) {
    JournalBegin begin = sampleBegin();
    begin.progress = {};
    JournalBatch batch = sampleBatch();
    batch.progress = {};
    for (JournalIntent& intent : batch.intents) {
        intent.msgNumber = 0;
        intent.section = 0;
    }
    std::vector<JournalRecord> read;
    ASSERT_EQ(decodeJournal(thirdVersionJournal(begin, {batch}), read), JournalState::idle);
    EXPECT_EQ(read, (std::vector<JournalRecord>{begin, batch}));
    for (const char* retired : {"VELKOR JOURNAL 1\n", "VELKOR JOURNAL 2\n"}) {
        EXPECT_EQ(decodeJournal(retired + withCheck("batch 1:1 1:0 \n"), read),
                  JournalState::retired);
        EXPECT_TRUE(read.empty());
    }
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

// A base on disk with three bodies whose replacements a killed run left, the report
// "head" with two end marks, and the journal's record of the batch: entries "one",
// "two" and "three" after "head".
struct HealScene {
    HealScene() {
        std::string records(3 * secondRecord, '\0');
        for (int i = 1; i <= 3; ++i) {
            records.replace((i - 1) * secondRecord, 2, numberField(i));
        }
        dir.write("bbs/MSGS.IDX", records);
        dir.write("bbs/VELK.OUT", "head\x1a\x1a");
        report.file = bbs + "/VELK.OUT";
        report.identity = identity(report.file);
        report.lengthBefore = 6;
        report.entries = {{4, 9, "\x1a\x1a"}, {9, 14, ""}, {14, 21, ""}};
        report.tailFrom = 21;
        begin = {.generation = 1,
                 .files = {{report.file, report.identity, 6, 4, "\x1a\x1a"}},
                 .progress = {}};
        batch.generation = 1;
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
    }

    FileIdentity identity(const std::string& path) {
        FileHandle file;
        FileIdentity id;
        EXPECT_EQ(disk.openHostFile(path, OpenMode::readExisting, file), FailureCode::none);
        EXPECT_EQ(disk.identityOf(file, id), FailureCode::none);
        return id;
    }

    void rename(int renamed) {
        for (int i = 1; i <= renamed; ++i) {
            fs::rename(dir.pathOf("bbs/" + replacementName(deadProcess, i)),
                       dir.pathOf("bbs/BB" + std::to_string(i) + ".MSG"));
        }
    }

    TempDir dir;
    PosixFileSystem disk;
    const std::string bbs = dir.pathOf("bbs");
    JournalAppend report;
    JournalBegin begin;
    JournalBatch batch;
};

// Whatever of the batch the kill left, the next run gives each body in place its size and
// its entry once, and takes off the entries of the bodies not in place, a later batch's
// entries whose record was lost among them.
TEST(JournalHealOnDiskTest, OnlyTheReplacementsRenamedGetTheirSizesAndEntries) {
    const struct {
        const char* what;
        int renamed;
        std::string reportLeft;
        bool recorded;  // the batch's record survived
        bool thirdVersion;
        std::string reportMadeGood;
        std::size_t entries;
    } cases[] = {
        {"two of three renamed", 2, "headone\r\ntwo\r\nthree\r\n", true, false,
         "headone\r\ntwo\r\n", 2},
        {"all renamed, a later batch's entry lost its record", 3, "headone\r\ntwo\r\nthree\r\nfou",
         true, false, "headone\r\ntwo\r\nthree\r\n", 3},
        {"none renamed, entries in part", 0, "headone\r\ntw", true, false, "head\x1a\x1a", 0},
        {"the record lost, entries in part", 0, "headone\r\nt", false, false, "head\x1a\x1a", 0},
        {"the version before, two renamed", 2, "headone\r\ntwo\r\nth", true, true,
         "headone\r\ntwo\r\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HealScene scene;
        TempDir& dir = scene.dir;
        scene.rename(c.renamed);
        dir.write("bbs/VELK.OUT", c.reportLeft);
        scene.batch.appends = {scene.report};
        std::string journal = journalHeader() + encodeJournalBegin(scene.begin);
        if (c.recorded) {
            journal += encodeJournalBatch(scene.batch);
        }
        dir.write("bbs/.velkor-journal",
                  c.thirdVersion ? thirdVersionJournal(scene.begin, {scene.batch}) : journal);

        test::CurrentDir inside(scene.bbs);
        RunJournal runJournal(scene.disk);
        JournalStart found;
        ASSERT_EQ(runJournal.start(scopeIn(scene.bbs), {scene.bbs}, found), FailureCode::none);
        EXPECT_TRUE(found.lastRunUnfinished);
        EXPECT_EQ(found.sizes, static_cast<std::size_t>(c.renamed));
        EXPECT_EQ(found.reportEntries, c.entries);
        EXPECT_EQ(dir.read("bbs/VELK.OUT"), c.reportMadeGood);
        const std::string index = dir.read("bbs/MSGS.IDX");
        for (int i = 1; i <= 3; ++i) {
            const std::string size = index.substr((i - 1) * secondRecord + 5, 4);
            EXPECT_EQ(size, i <= c.renamed ? std::string(4, static_cast<char>('0' + i))
                                           : std::string(4, '\0'))
                << i;
        }
        EXPECT_EQ(dir.read("bbs/BB3.MSG"), c.renamed == 3 ? "new body 3" : "old body");
        EXPECT_FALSE(dir.exists("bbs/" + replacementName(deadProcess, 3)));
        EXPECT_EQ(dir.read("bbs/.velkor-journal"), journalHeader());
        runJournal.finish();
        EXPECT_FALSE(dir.exists("bbs/.velkor-journal"));
    }
}

// A message that two sections strip is in two batches: the second replacement took the
// place of the first. Of this version's journal and the one before's alike, the next run
// keeps the entries of both strips when the second is in place, and cuts only the
// second's when it is not; each size is the one of the replacement in place.
TEST(JournalHealOnDiskTest, AMessageStrippedTwiceLosesNoEntry) {
    const struct {
        const char* what;
        bool secondRenamed;
        bool thirdVersion;
        std::string reportMadeGood;
    } cases[] = {
        {"the second strip in place", true, false, "headone\r\ntwo\r\ntwo again\r\n"},
        {"the second strip in place, the version before", true, true,
         "headone\r\ntwo\r\ntwo again\r\n"},
        {"the second strip not renamed", false, false, "headone\r\ntwo\r\n"},
        {"the second strip not renamed, the version before", false, true, "headone\r\ntwo\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HealScene scene;
        TempDir& dir = scene.dir;
        dir.write("bbs/VELK.OUT", "head");
        const std::string report = scene.bbs + "/VELK.OUT";
        const FileIdentity reportId = scene.identity(report);
        const JournalBegin begin{
            .generation = 1, .files = {{report, reportId, 4, 4, ""}}, .progress = {}};
        JournalBatch first = scene.batch;
        first.intents.resize(2);
        first.appends = {{report, reportId, 4, {{4, 9, ""}, {9, 14, ""}}, 14, ""}};
        JournalBatch second = scene.batch;
        second.intents = {scene.batch.intents[1]};
        second.intents[0].temp = scene.batch.intents[2].temp;
        second.intents[0].identity = scene.batch.intents[2].identity;
        second.intents[0].patch = "zzzz";
        second.appends = {{report, reportId, 14, {{14, 25, ""}}, 25, ""}};
        scene.rename(2);
        if (c.secondRenamed) {
            fs::rename(dir.pathOf("bbs/" + replacementName(deadProcess, 3)),
                       dir.pathOf("bbs/BB2.MSG"));
        }
        dir.write("bbs/VELK.OUT", "headone\r\ntwo\r\ntwo again\r\n");
        dir.write("bbs/.velkor-journal",
                  c.thirdVersion ? thirdVersionJournal(begin, {first, second})
                                 : journalHeader() + encodeJournalBegin(begin) +
                                       encodeJournalBatch(first) + encodeJournalBatch(second));

        test::CurrentDir inside(scene.bbs);
        RunJournal runJournal(scene.disk);
        JournalStart found;
        ASSERT_EQ(runJournal.start(scopeIn(scene.bbs), {scene.bbs}, found), FailureCode::none);
        EXPECT_EQ(dir.read("bbs/VELK.OUT"), c.reportMadeGood);
        const std::string index = dir.read("bbs/MSGS.IDX");
        EXPECT_EQ(index.substr(5, 4), "1111");
        EXPECT_EQ(index.substr(secondRecord + 5, 4), c.secondRenamed ? "zzzz" : "2222");
        runJournal.finish();
    }
}

// However many records a journal holds, the next run opens the index once and flushes
// it once, and each body once to see whether it is in place.
TEST_F(JournalStartTest, AHealOpensAndFlushesEachFileOnce) {
    std::string index(9 * secondRecord, '\0');
    JournalBatch batch{.generation = 1, .progress = {}, .intents = {}, .appends = {}};
    std::string journal =
        journalHeader() + encodeJournalBegin({.generation = 1, .files = {}, .progress = {}});
    for (int n = 1; n <= 9; ++n) {
        index.replace((n - 1) * secondRecord, 2, numberField(n));
        const std::string body = "/bbs/BB" + std::to_string(n) + ".MSG";
        files.write(body, "new body");
        FileHandle file;
        FileIdentity identity;
        ASSERT_EQ(files.openHostFile(body, OpenMode::readExisting, file), FailureCode::none);
        ASSERT_EQ(files.identityOf(file, identity), FailureCode::none);
        ASSERT_EQ(files.close(file), FailureCode::none);
        batch.intents.push_back({.target = body,
                                 .identity = identity,
                                 .temp = "/bbs/" + replacementName(deadProcess, n),
                                 .patchFile = "/bbs/MSGS.IDX",
                                 .patchOffset = (n - 1) * secondRecord + 5,
                                 .patch = "size",
                                 .guardOffset = (n - 1) * secondRecord,
                                 .guard = numberField(n)});
        if (n % 3 == 0) {
            journal += encodeJournalBatch(batch);
            batch.intents.clear();
        }
    }
    files.write("/bbs/MSGS.IDX", index);
    files.write("/bbs/.velkor-journal", journal);
    std::map<std::string, std::size_t> calls;  // kind and path
    test::FaultPlan watch{.beforeEach = [&](const test::FileOp& op) {
        ++calls[std::string(test::kindName(op.kind)) + " " + op.path];
    }};
    test::FaultInjection counted(files, watch);
    RunJournal runJournal(counted);
    JournalStart found;
    ASSERT_EQ(runJournal.start(scopeIn("/bbs"), {"/bbs"}, found), FailureCode::none);
    EXPECT_EQ(found.records, 3u);
    EXPECT_EQ(found.sizes, 9u);
    EXPECT_EQ(files.read("/bbs/MSGS.IDX").substr(8 * secondRecord + 5, 4), "size");
    EXPECT_EQ(calls["openHostFile /bbs/MSGS.IDX"], 1u);
    EXPECT_EQ(calls["flush /bbs/MSGS.IDX"], 1u);
    EXPECT_EQ(calls["openHostFile /bbs/BB5.MSG"], 1u);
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
        // Whatever could be started ends as a bare header, while the foreign file keeps its bytes.
        EXPECT_EQ(files.read("/bbs/.velkor-journal"),
                  c.code == FailureCode::none ? journalHeader() : c.bytes);
    }
    files.erase("/bbs/.velkor-journal");
    // A directory of the journal's name is refused like a foreign file.
    files.makeDir("/bbs/.velkor-journal");
    JournalStart found;
    EXPECT_EQ(start(found), FailureCode::pathFileAccessError);
}

TEST(LeftoverReplacementsTest, OnlyThePatternOfARunNoLongerAliveGoes) {
    TempDir dir;
    const std::string dead = replacementName(deadProcess, 7);
    // The parent process is alive while the test runs, so a replacement bearing its id may still
    // be in use and must stay.
    const std::string alive = replacementName(::getppid(), 7);
    for (const std::string& name : {dead, alive, std::string("VELKOR.$$$"), dead + "~",
                                    std::string(".velkor-journal"), std::string("bb1.msg")}) {
        dir.write(name, "x");
    }
    // The name fits the pattern and its process is dead, but a directory must not be removed.
    dir.makeDir(replacementName(deadProcess, 8));
    PosixFileSystem disk;
    disk.removeLeftoverReplacements(dir.path());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {
        alive,        dead + "~", ".velkor-journal", replacementName(deadProcess, 8),
        "VELKOR.$$$", "bb1.msg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace velkor
