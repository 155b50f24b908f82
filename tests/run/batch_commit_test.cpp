// Bodies put in place in batches: a body whose flush fails keeps its old text, the bodies
// of its batch before it are put in place with their sizes and entries, those after it
// stay as they were, and the run tells the failure of that body.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "harness/memory_run.hpp"
#include "harness/safety_base.hpp"
#include "platform/files/forwarding_file_system.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

TEST(BatchCommit, BodyWhoseFlushFailsKeepsItsTextWhileTheEarlierOnesArePutInPlace) {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 5; ++i) {
        base.messages.push_back({.number = 301 + i, .body = routingStack(3 + i) + bulletinText});
    }
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
        "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
    const auto cleanFiles = memoryHomeOn();
    base.writeTo(*cleanFiles);
    runInMemory(*cleanFiles, {{}});
    const BaseState stripped = readState(*cleanFiles, base);

    const auto files = memoryHomeOn();
    base.writeTo(*files);
    const BaseState start = readState(*files, base);
    // The scan goes from the newest: 305 and 304 come before 303, whose flush fails.
    FaultPlan plan{
        .failAt = 3, .code = FailureCode::deviceIoError, .failKind = FileOpKind::flushReplacement};
    const std::string transcript = runInMemory(*files, {{}}, [&](FileSystem& inner) {
                                       return std::make_unique<FaultInjection>(inner, plan);
                                   }).transcript;
    EXPECT_EQ(transcript,
              statusLineOf("VELK.001") + "\aError # 57 Msg.# 303 Aborted \n\n" + closingLineOf(0));
    const BaseState now = readState(*files, base);
    for (int i = 0; i < 5; ++i) {
        const std::string name = base.bodyName(base.messages[static_cast<std::size_t>(i)]);
        const BaseState& expected = i >= 3 ? stripped : start;
        EXPECT_EQ(now.files.at(name), expected.files.at(name)) << name;
        EXPECT_EQ(now.records[static_cast<std::size_t>(i) + 1],
                  expected.records[static_cast<std::size_t>(i) + 1])
            << name;
    }
    EXPECT_EQ(now.files.at("VELK.001"), start.files.at("VELK.001"));
    EXPECT_EQ(files->read("VELK.OUT").find("#303"), std::string::npos);
    EXPECT_NE(files->read("VELK.OUT").find("#304"), std::string::npos);
    EXPECT_NE(files->read("VELK.OUT").find("#305"), std::string::npos);
    EXPECT_TRUE(leftoverReplacements(*files).empty());
}

// A disk that fills up while the report grows: a write to VELK.OUT past limit bytes keeps
// what fits and fails, as the kernel does.
class ReportDiskFull : public ForwardingFileSystem {
public:
    ReportDiskFull(FileSystem& inner, std::uint64_t limit)
        : ForwardingFileSystem(inner), limit_(limit) {}
    FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                     std::size_t size) override {
        if (!file.hostPath().ends_with("VELK.OUT") || offset + size <= limit_) {
            return inner().writeAt(file, offset, data, size);
        }
        const std::size_t fits = offset < limit_ ? static_cast<std::size_t>(limit_ - offset) : 0;
        if (fits > 0) {
            (void)inner().writeAt(file, offset, data, fits);
        }
        return FailureCode::diskFull;
    }

private:
    std::uint64_t limit_;
};

// Twelve bulletins with deep stacks of routing lines; STRIP_SIZE lies between their
// lengths before and after a strip that keeps the routing lines among the first 3 lines
// (option (3)), after which a body would be stripped again if it were selected.
BaseLayout deepStacks() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 12; ++i) {
        base.messages.push_back({.number = 401 + i, .body = routingStack(12 + i) + bulletinText});
    }
    // Stripped keeping the routing lines among the first 3 lines, a body keeps 5.
    const std::size_t strippedLength = (routingStack(7) + bulletinText).size();
    base.configs["VELK.001"] = "LAST_MSG = 0\r\nSTRIP_SIZE = " + std::to_string(strippedLength) +
                               "\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\nSEARCH\r\nLOOK_ONE = \"*\"\r\n"
                               "STRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
    return base;
}

struct WholeRun {
    RunOutcome outcome;
    std::string errors;
    std::map<std::string, std::string> tree;
};

WholeRun runOn(const BaseLayout& base, const std::function<void(MemoryFileSystem&)>& setUp,
               const std::vector<std::string>& arguments, std::uint64_t reportLimit) {
    const auto files = memoryHomeOn();
    base.writeTo(*files);
    setUp(*files);
    std::ostringstream errors;
    WholeRun run;
    run.outcome = runInMemory(
        *files, {arguments},
        [&](FileSystem& inner) -> std::unique_ptr<FileSystem> {
            return std::make_unique<ReportDiskFull>(inner, reportLimit);
        },
        &errors);
    run.errors = errors.str();
    run.tree = treeOf(*files);
    return run;
}

// Whatever the report, the log or the index does, a run that puts its bodies in place in
// batches leaves everything byte for byte as a run one body at a time: transcript,
// standard error, status, bodies, index, configuration, report and log.
TEST(BatchCommit, BatchesLeaveWhatOneBodyAtATimeLeaves) {
    const BaseLayout base = deepStacks();
    const auto none = [](MemoryFileSystem&) {};
    const struct {
        const char* what;
        std::function<void(MemoryFileSystem&)> setUp;
        std::uint64_t reportLimit;
        int status;
    } cases[] = {
        {"a clean run", none, UINT64_MAX, 0},
        {"VELK.OUT a directory", [](MemoryFileSystem& f) { f.makeDir("VELK.OUT"); }, UINT64_MAX, 1},
        {"VELKOR.LOG a directory", [](MemoryFileSystem& f) { f.makeDir("VELKOR.LOG"); }, UINT64_MAX,
         1},
        {"the report's disk full mid-batch", none, 600, 1},
        {"the report's disk full at its first entry", none, 40, 1},
        // Every even record is read twice; its second read must see the size its body has
        // after the first strip, which is under STRIP_SIZE.
        {"an index ending in half a record",
         [](MemoryFileSystem& f) {
             f.write("msgs.idx", f.read("msgs.idx") + std::string(136, 'x'));
         },
         UINT64_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WholeRun batched = runOn(base, c.setUp, {"h", "l", "(3)"}, c.reportLimit);
        const WholeRun oneAtATime =
            runOn(base, c.setUp, {"--batch=1", "h", "l", "(3)"}, c.reportLimit);
        EXPECT_EQ(batched.outcome.transcript, oneAtATime.outcome.transcript);
        EXPECT_EQ(batched.outcome.exitStatus, c.status);
        EXPECT_EQ(oneAtATime.outcome.exitStatus, c.status);
        EXPECT_EQ(batched.errors, oneAtATime.errors);
        EXPECT_EQ(batched.tree, oneAtATime.tree);
    }
}

}  // namespace
}  // namespace velkor::test
