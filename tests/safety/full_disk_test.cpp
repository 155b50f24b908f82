// A disk that fills up while a report or log entry is written: the file is cut back to the
// end of its last whole entry (the half the disk took of the entry goes again), the run
// fails with status 1 and a line that names the file, and the next run, with space again,
// adds its entries after whole ones only.
#include <gtest/gtest.h>

#include <sstream>

#include "harness/memory_run.hpp"
#include "harness/safety_base.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

// Three bulletins, each with a stack of four routing lines.
BaseLayout threeBulletins() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 3; ++i) {
        base.messages.push_back({.number = 700 + i,
                                 .subject = "NEWS " + std::to_string(i),
                                 .body = routingStack(4) + bulletinText});
    }
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\nSEARCH\r\n"
        "LOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
    return base;
}

// The entries of a report or log, each from the line that begins it to the next one.
std::vector<std::string> entriesOf(const std::string& file, const std::string& begins) {
    std::vector<std::string> entries;
    for (std::size_t at = file.find(begins); at != std::string::npos;) {
        const std::size_t next = file.find(begins, at + 1);
        entries.push_back(file.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return entries;
}

TEST(FullDisk, AnEntryTornByAFullDiskIsCutBackAndTheNextRunAddsWholeOnes) {
    const std::vector<std::string> arguments = {"--batch=1", "l", "/1/"};
    const BaseLayout base = threeBulletins();
    const auto clean = memoryHomeOn();
    base.writeTo(*clean);
    FaultPlan recorded{.recordOps = true};
    ASSERT_EQ(runInMemory(*clean, {arguments},
                          [&](FileSystem& inner) {
                              return std::make_unique<FaultInjection>(inner, recorded);
                          })
                  .exitStatus,
              0);
    const std::string reportHead = "SP N0BBS < N0BBS\r\nVelkor report >\r\n\r\n";
    const struct {
        std::string file;
        std::string begins;  // the line an entry begins with
    } cases[] = {{"VELK.OUT", "Velkor removed"}, {"VELKOR.LOG", "The following"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::string> entries = entriesOf(clean->read(c.file), c.begins);
        ASSERT_EQ(entries.size(), 3u);
        const std::string head = c.file == "VELK.OUT" ? reportHead : "";
        // The second entry's write, among the writes to the file: the disk takes half of it,
        // and fails.
        const std::string path = memoryHome + "/" + c.file;
        std::size_t writes = 0;
        std::size_t secondEntry = 0;
        for (const FileOp& op : recorded.ops) {
            if (op.kind == FileOpKind::writeAt && op.path == path && ++writes > 0 &&
                op.offset == head.size() + entries[0].size()) {
                secondEntry = writes;
            }
        }
        ASSERT_NE(secondEntry, 0u);
        const auto files = memoryHomeOn();
        base.writeTo(*files);
        FaultPlan plan{.failAt = secondEntry,
                       .code = FailureCode::diskFull,
                       .failKind = FileOpKind::writeAt,
                       .failPath = path};
        std::ostringstream errors;
        const RunOutcome failed = runInMemory(
            *files, {arguments},
            [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, plan); },
            &errors);
        ASSERT_TRUE(plan.failed);
        EXPECT_EQ(failed.exitStatus, 1);
        EXPECT_NE(errors.str().find(c.file), std::string::npos) << errors.str();
        EXPECT_EQ(files->read(c.file), head + entries[0]);
        // The body whose entry failed is in place with its size, as when its entry fails
        // on its own; the next run, with space, strips the third and adds its entry.
        ASSERT_EQ(runInMemory(*files, {arguments}).exitStatus, 0);
        const std::string next = files->read(c.file);
        EXPECT_EQ(next, c.file == "VELK.OUT" ? head + entries[2] : entries[0] + entries[2]);
        EXPECT_EQ(files->read("msg/BB701.MSG"), clean->read("msg/BB701.MSG"));
    }
}

}  // namespace
}  // namespace velkor::test
