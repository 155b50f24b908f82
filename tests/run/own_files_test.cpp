// A run touches only what is its own: look-alike names beside the base's files are never
// read, written, emptied or deleted, a sysop's VELKOR.$$$ stays, and a run stopped by a
// signal ends where no file is half-changed and is taken up by the next run.
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.hpp"
#include "harness/memory_run.hpp"
#include "harness/safety_base.hpp"
#include "support/fault_injection.hpp"
#include "support/message_base.hpp"

namespace velkor::test {
namespace {

const std::string config =
    "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
    "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";

void writeBase(MemoryFileSystem& dir, const std::string& indexName = "msgs.idx") {
    dir.write("PARMS.BB", "BB_SIGN = n0bbs\r\nMSG_FILE = " + indexName + "\r\nMSG_DIR = msg\\\r\n");
    writeMessageBase(dir,
                     {{.number = 101, .body = routingStack(4) + bulletinText},
                      {.number = 102, .body = routingStack(3) + bulletinText}},
                     indexName, "msg");
    dir.write("VELK.001", config);
}

// Each case: what lies beside the base (a file's bytes, or "<directory>"), the tail, and
// what the base lacks; whatever was put there must stay exactly as it was, and no file
// operation of the run may reach it.
TEST(OwnFiles, LookAlikeNamesAreNeverTouched) {
    static const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> beside;
        std::vector<std::string> tail;
        std::string removeFromBase;
        std::string indexName = "msgs.idx";
    } cases[] = {
        {"an old report", {{"VELK.OUT.1", "old report"}}, {}, ""},
        {"an editor's copy of the report", {{"VELK.OUT~", "x"}}, {}, ""},
        {"an editor's backup of the configuration", {{"VELK.001~", config}}, {}, "VELK.001"},
        {"a saved configuration", {{"VELK.001.BAK", config}}, {}, "VELK.001"},
        {"an old log", {{"VELKOR.LOG.1", "old log"}}, {"l"}, ""},
        {"an old index", {{"MSGS.IDX.OLD", std::string(544, 'i')}}, {}, "msgs.idx"},
        {"an index without extension",
         {{"MESSAGES_OLD", std::string(544, 'i')}},
         {},
         "MESSAGES",
         "MESSAGES"},
        {"a body's backup", {{"msg/BB102.MSG.BAK", "R:1\r\nR:2\r\nR:3\r\nx"}}, {}, "msg/BB102.MSG"},
        {"a report archive", {{"VELK.OUT.ARCHIVE", "<directory>"}}, {}, ""},
        {"a log directory", {{"VELKOR.LOGS", "<directory>"}}, {"l"}, ""},
        {"the sysop's VELKOR.$$$",
         {{"VELKOR.$$$", "mine"}, {"msg/velkor.$$$", "mine too"}},
         {},
         ""},
        {"a directory VELKOR.$$$",
         {{"VELKOR.$$$", "<directory>"}, {"msg/VELKOR.$$$", "<directory>"}},
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto home = memoryHomeOn();
        MemoryFileSystem& dir = *home;
        writeBase(dir, c.indexName);
        if (!c.removeFromBase.empty()) {
            dir.erase(c.removeFromBase);
        }
        for (const auto& [name, bytes] : c.beside) {
            if (bytes == "<directory>") {
                dir.makeDir(name);
                dir.write(name + "/inside", "kept");
            } else {
                dir.write(name, bytes);
            }
        }
        FaultPlan plan{.recordOps = true};
        const std::string transcript = runInMemory(dir, {c.tail}, [&](FileSystem& inner) {
                                           return std::make_unique<FaultInjection>(inner, plan);
                                       }).transcript;
        EXPECT_EQ(transcript.find("Error #"), std::string::npos) << transcript;
        for (const auto& [name, bytes] : c.beside) {
            const std::string kept = bytes == "<directory>" ? "kept" : bytes;
            EXPECT_EQ(dir.read(bytes == "<directory>" ? name + "/inside" : name), kept) << name;
            // An open file's operations name its tree path.
            const std::string path = memoryHome + "/" + name;
            for (const FileOp& op : plan.ops) {
                EXPECT_FALSE(op.path == path || op.path.starts_with(path + "/"))
                    << kindName(op.kind) << " " << op.path;
            }
        }
        EXPECT_TRUE(leftoverReplacements(dir).empty());
    }
}

// A stop asked for between two operations of the run (as SIGTERM does): the body in hand
// is finished with its index size, the configuration is not rewritten, nothing of the
// run's own is left but the journal, and the next run ends as a run never stopped does.
TEST(OwnFiles, StoppedRunEndsCleanlyAndTheNextRunTakesItUp) {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 30; ++i) {
        base.messages.push_back(
            {.number = 500 + i, .body = routingStack(2 + i % 4) + bulletinText});
    }
    base.configs["VELK.001"] = config;

    const auto cleanDir = memoryHomeOn();
    base.writeTo(*cleanDir);
    runInMemory(*cleanDir, {{"l"}});
    const BaseState uninterrupted = readState(*cleanDir, base);

    for (const std::size_t stopAt : {std::size_t{40}, std::size_t{200}}) {
        SCOPED_TRACE(stopAt);
        const auto home = memoryHomeOn();
        MemoryFileSystem& dir = *home;
        base.writeTo(dir);
        const BaseState start = readState(dir, base);
        std::atomic<int> stop{0};
        FaultPlan plan{.beforeEach = [&](const FileOp& op) {
            if (op.number == stopAt) {
                stop = 15;
            }
        }};
        std::ostringstream errors;
        const RunOutcome stopped = runInMemory(
            dir, {{"l"}},
            [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, plan); },
            &errors, &stop);
        EXPECT_EQ(stopped.exitStatus, 143);
        EXPECT_EQ(stopped.transcript, "SRV>:Velkor V2.12D processing VELK.001 started          \n");
        EXPECT_EQ(errors.str(),
                  "velkor: stopped by signal 15 (SIGTERM); VELK.001 not rewritten, its messages "
                  "are looked at again next run\n");
        const BaseState now = readState(dir, base);
        EXPECT_EQ(now.files.at("VELK.001"), start.files.at("VELK.001"));
        EXPECT_TRUE(sizeMismatches(now, start, base).empty());
        EXPECT_EQ(leftoverReplacements(dir), std::vector<std::string>{".velkor-journal"});
        const std::string report = dir.read("VELK.OUT");

        runInMemory(dir, {{"l"}});
        EXPECT_EQ(readState(dir, base), uninterrupted);
        EXPECT_TRUE(dir.read("VELK.OUT").starts_with(report));
        EXPECT_EQ(dir.read("VELK.OUT"), cleanDir->read("VELK.OUT"));
        EXPECT_TRUE(leftoverReplacements(dir).empty());
    }
}

}  // namespace
}  // namespace velkor::test
