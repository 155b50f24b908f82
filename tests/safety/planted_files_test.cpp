// What a user who can write the base (the BBS's, or an intruder in the BBS) may plant
// for the next run, on the sample base in memory: journals crafted to write outside the
// base or beyond what the program writes, and a journal of another user's. Each is
// refused before anything is changed, and kept to be looked at; an honest journal is
// made good and said.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/memory_run.hpp"
#include "platform/guards/journal_format.hpp"
#include "support/fault_injection.hpp"
#include "support/message_base.hpp"

namespace velkor::test {
namespace {

// A root file outside the base, and what it holds.
const std::string outside = "/etc/passwd";
const std::string outsideBytes = "root:x:0:0:root:/root:/bin/bash\n";

std::string hostPathOf(MemoryFileSystem& files, const std::string& dosPath) {
    std::string path;
    EXPECT_EQ(files.hostPath(dosPath, path), FailureCode::none) << dosPath;
    return path;
}

FileIdentity identityOf(MemoryFileSystem& files, const std::string& dosPath) {
    FileHandle file;
    FileIdentity identity;
    EXPECT_EQ(files.open(dosPath, OpenMode::readExisting, file), FailureCode::none);
    EXPECT_EQ(files.identityOf(file, identity), FailureCode::none);
    EXPECT_EQ(files.close(file), FailureCode::none);
    return identity;
}

// The record (from 1) of message 4839 in the sample's index.
int recordOf4839(MemoryFileSystem& files) {
    const int record = recordOfMessage(files.read("MAIL/MESSAGES.IDX"), 4839);
    EXPECT_NE(record, 0) << "no message 4839";
    return record;
}

// An honest record of a run killed after it put the body of 4839 in place: the size 77
// for it, beside its body renamed (here, the body as it is).
JournalBatch honestBatch(MemoryFileSystem& files) {
    const int record = recordOf4839(files);
    const std::string body = hostPathOf(files, "MAIL\\BB4839.MSG");
    JournalIntent intent{.target = body,
                         .identity = identityOf(files, "MAIL\\BB4839.MSG"),
                         .temp = body.substr(0, body.rfind('/') + 1) + ".velkor-77-1.new",
                         .patchFile = hostPathOf(files, "MAIL\\MESSAGES.IDX"),
                         .patchOffset = sizeFieldStart(record),
                         .patch = encodeSize(77),
                         .guardOffset = numberFieldStart(record),
                         .guard = encodeMsgNumber(4839)};
    return JournalBatch{.generation = 1, .progress = {}, .intents = {intent}, .appends = {}};
}

// A journal of one generation: its begin record (no entry file written yet) and batch.
void plantJournal(MemoryFileSystem& files, const JournalBatch& batch,
                  const JournalBegin& begin = {.generation = 1, .files = {}, .progress = {}}) {
    files.write(".velkor-journal",
                journalHeader() + encodeJournalBegin(begin) + encodeJournalBatch(batch));
}

// Entries of one body in file, from offset 0 to length.
JournalAppend entriesIn(const std::string& file, std::uint64_t lengthBefore, std::uint64_t length) {
    JournalAppend append;
    append.file = file;
    append.lengthBefore = lengthBefore;
    append.entries = {{0, length, ""}};
    append.tailFrom = length;
    return append;
}

const std::string refused =
    "velkor: the last run's journal .velkor-journal (host path "
    ".velkor-journal) is not trusted: ";
const std::string kept =
    "; it is kept, to be looked at, and nothing was changed (move it away to run)\n";

TEST(PlantedJournal, ACraftedRecordIsRefusedAndChangesNothing) {
    const struct {
        const char* what;
        std::function<void(MemoryFileSystem&, JournalBatch&, JournalBegin&)> craft;
        std::string why;
    } cases[] = {
        {"a size written into a file outside the base",
         [](MemoryFileSystem&, JournalBatch& b, JournalBegin&) {
             b.intents[0].patchFile = outside;
         },
         "its record names a size for /etc/passwd, which is not the message index"},
        {"the index named through ..",
         [](MemoryFileSystem&, JournalBatch& b, JournalBegin&) {
             b.intents[0].patchFile = "/home/bbs/MAIL/../MAIL/MESSAGES.IDX";
         },
         "its record names a size for /home/bbs/MAIL/../MAIL/MESSAGES.IDX, which is not the "
         "message index"},
        {"a write far past the index",
         [](MemoryFileSystem&, JournalBatch& b, JournalBegin&) {
             b.intents[0].patchOffset = (std::uint64_t{1} << 40) + 5;
             b.intents[0].guardOffset = std::uint64_t{1} << 40;
         },
         "its record names a write at 1099511627781 of the message index, which is no size of "
         "an index record"},
        {"a write beside a size field",
         [](MemoryFileSystem&, JournalBatch& b, JournalBegin&) { b.intents[0].patchOffset += 1; },
         "its record names a write at " + std::string("") /* filled below */},
        {"a file outside renamed over as a body",
         [](MemoryFileSystem& f, JournalBatch& b, JournalBegin&) {
             b.intents[0].target = outside;
             b.intents[0].identity = FileIdentity{1, 0};
             (void)f;
         },
         "its record names a replacement of /etc/passwd, which is not the body of its message"},
        {"another message's body",
         [](MemoryFileSystem& f, JournalBatch& b, JournalBegin&) {
             b.intents[0].target = hostPathOf(f, "MAIL\\BB4838.MSG");
         },
         "its record names a replacement of /home/bbs/MAIL/BB4838.MSG, which is not the body "
         "of its message"},
        {"a replacement file of another name",
         [](MemoryFileSystem&, JournalBatch& b, JournalBegin&) {
             b.intents[0].temp = "/home/bbs/MAIL/x.new";
         },
         "its record names a replacement file /home/bbs/MAIL/x.new that this program does not "
         "make"},
        {"entries cut into a file outside",
         [](MemoryFileSystem&, JournalBatch& b, JournalBegin&) {
             b.appends.push_back(entriesIn(outside, 0, 5));
         },
         "its record names entries for /etc/passwd, which is neither the report nor the log"},
        {"entries in the report beyond an end mark",
         [](MemoryFileSystem&, JournalBatch& b, JournalBegin&) {
             b.appends.push_back(entriesIn("/home/bbs/VELK.OUT", 1u << 20, 5));
         },
         "its record names entries for /home/bbs/VELK.OUT beyond what this program writes"},
        {"a file outside cut back by the begin record",
         [](MemoryFileSystem&, JournalBatch&, JournalBegin& begin) {
             begin.files.push_back({outside, {}, 0, 0, ""});
         },
         "its record names entries for /etc/passwd, which is neither the report nor the log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto files = memoryHomeOn();
        loadTree(*files, memoryHome, sampleTree());
        files->write(outside, outsideBytes);
        JournalBatch batch = honestBatch(*files);
        JournalBegin begin{.generation = 1, .files = {}, .progress = {}};
        c.craft(*files, batch, begin);
        plantJournal(*files, batch, begin);
        std::string why = c.why;
        if (why == "its record names a write at ") {
            why += std::to_string(batch.intents[0].patchOffset) +
                   " of the message index, which is no size of an index record";
        }
        const std::map<std::string, std::string> before = files->tree();
        std::ostringstream errors;
        const RunOutcome outcome = runInMemory(*files, {{"h", "l"}}, {}, &errors);
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(errors.str(), refused + why + kept);
        EXPECT_EQ(files->tree(), before);
    }
}

TEST(PlantedJournal, AJournalOfAnotherUserIsNotTrusted) {
    const auto files = memoryHomeOn();
    loadTree(*files, memoryHome, sampleTree());
    plantJournal(*files, honestBatch(*files));
    files->giveToAnotherUser("/home/bbs/.velkor-journal");
    const std::map<std::string, std::string> before = files->tree();
    std::ostringstream errors;
    EXPECT_EQ(runInMemory(*files, {{"h"}}, {}, &errors).exitStatus, 1);
    EXPECT_EQ(errors.str(), refused + "it is owned by another user, not by this run's user" + kept);
    EXPECT_EQ(files->tree(), before);
}

// A record that declares more than any record holds sets nothing aside for it, and reads
// as one that does not check: nothing to make good.
TEST(PlantedJournal, ARecordThatDeclaresMoreThanItHoldsIsNoRecord) {
    for (const std::string declared :
         {"batch 1:1 7:1048576 1:0 \n", "batch 1:1 1:1 7:1048576 \n", "begin 1:1 7:1048576 \n"}) {
        SCOPED_TRACE(declared);
        const auto files = memoryHomeOn();
        loadTree(*files, memoryHome, sampleTree());
        const std::string begun =
            declared.starts_with("begin")
                ? ""
                : encodeJournalBegin({.generation = 1, .files = {}, .progress = {}});
        files->write(".velkor-journal", journalHeader() + begun + declared);
        std::ostringstream errors;
        EXPECT_EQ(runInMemory(*files, {{"h"}}, {}, &errors).exitStatus, 0);
        EXPECT_EQ(errors.str(), "");
    }
}

// The control: an honest record is made good, said on standard error, and the preview
// before it only says that it waits.
TEST(PlantedJournal, AnHonestJournalIsMadeGoodAndSaid) {
    const auto files = memoryHomeOn();
    loadTree(*files, memoryHome, sampleTree());
    plantJournal(*files, honestBatch(*files));
    const std::uint64_t size = sizeFieldStart(recordOf4839(*files));
    std::ostringstream preview;
    EXPECT_EQ(runInMemory(*files, {{"--dry-run", "h"}}, {}, &preview).exitStatus, 0);
    EXPECT_EQ(preview.str(),
              "velkor: the last run was cut short; its journal .velkor-journal waits to be made "
              "good by the next run (a preview makes nothing good)\n"
              "velkor: preview, nothing changed: 1 configuration, 39 messages looked at, 17 would "
              "be stripped, 394 routing lines would go, 30.3 kB -> 9.3 kB (21.1 kB saved), 0 "
              "bodies missing, 0.0 s\n");
    EXPECT_NE(files->read("MAIL/MESSAGES.IDX").substr(size, 4), std::string("\x4d\0\0\0", 4));
    std::ostringstream errors;
    EXPECT_EQ(runInMemory(*files, {{"/"}}, {}, &errors).exitStatus, 0);
    EXPECT_EQ(errors.str(),
              "velkor: the last run was cut short; 1 size and 0 report entries "
              "made good\n");
    EXPECT_EQ(files->read("MAIL/MESSAGES.IDX").substr(size, 4), std::string("\x4d\0\0\0", 4));
    EXPECT_FALSE(files->exists(".velkor-journal"));
}

// A heal that cannot make a step good (the index cannot be written: made immutable, a
// full disk) keeps the journal for the next run and changes nothing else; the next run,
// once the index can be written, makes it good.
TEST(PlantedJournal, AHealThatFailsKeepsTheJournal) {
    const std::string dosIndex = "MAIL\\MESSAGES.IDX";
    for (const FileOpKind failing : {FileOpKind::writeAt, FileOpKind::flush}) {
        SCOPED_TRACE(kindName(failing));
        const auto files = memoryHomeOn();
        loadTree(*files, memoryHome, sampleTree());
        plantJournal(*files, honestBatch(*files));
        const std::map<std::string, std::string> before = files->tree();
        FaultPlan plan{.failAt = 1, .code = FailureCode::permissionDenied, .failKind = failing};
        const FileSystemDecorator faulty = [&plan](FileSystem& inner) {
            return std::make_unique<FaultInjection>(inner, plan);
        };
        std::ostringstream errors;
        EXPECT_EQ(runInMemory(*files, {{"h"}}, faulty, &errors).exitStatus, 1);
        EXPECT_EQ(errors.str(),
                  "velkor: the last run was cut short, and what it left could not be made good "
                  "(" +
                      hostPathOf(*files, dosIndex) +
                      ": input or output error); its journal .velkor-journal is kept for the next "
                      "run, and nothing else was changed\n");
        if (failing == FileOpKind::writeAt) {
            EXPECT_EQ(files->tree(), before);
        }
        std::ostringstream again;
        EXPECT_EQ(runInMemory(*files, {{"/"}}, {}, &again).exitStatus, 0);
        EXPECT_EQ(again.str(),
                  "velkor: the last run was cut short; 1 size and 0 report entries "
                  "made good\n");
        EXPECT_FALSE(files->exists(".velkor-journal"));
    }
}

}  // namespace
}  // namespace velkor::test
