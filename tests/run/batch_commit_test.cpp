// Bodies put in place in batches: a body whose flush fails keeps its old text, the bodies
// of its batch before it are put in place with their sizes and entries, those after it
// stay as they were, and the run tells the failure of that body.
#include <gtest/gtest.h>

#include "run_harness.hpp"
#include "safety_base.hpp"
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
    TempDir cleanDir(memoryFileSystem);
    base.writeTo(cleanDir);
    runIn(cleanDir, {{}});
    const BaseState stripped = readState(cleanDir, base);

    TempDir dir(memoryFileSystem);
    base.writeTo(dir);
    const BaseState start = readState(dir, base);
    // The scan goes from the newest: 305 and 304 come before 303, whose flush fails.
    FaultPlan plan{
        .failAt = 3, .code = FailureCode::deviceIoError, .failKind = FileOpKind::flushReplacement};
    const std::string transcript = runIn(
        dir, {{}}, [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, plan); });
    EXPECT_EQ(transcript,
              statusLineOf("VELK.001") + "\aError # 57 Msg.# 303 Aborted \n\n" + closingLineOf(0));
    const BaseState now = readState(dir, base);
    for (int i = 0; i < 5; ++i) {
        const std::string name = base.bodyName(base.messages[static_cast<std::size_t>(i)]);
        const BaseState& expected = i >= 3 ? stripped : start;
        EXPECT_EQ(now.files.at(name), expected.files.at(name)) << name;
        EXPECT_EQ(now.records[static_cast<std::size_t>(i) + 1],
                  expected.records[static_cast<std::size_t>(i) + 1])
            << name;
    }
    EXPECT_EQ(now.files.at("VELK.001"), start.files.at("VELK.001"));
    EXPECT_EQ(dir.read("VELK.OUT").find("#303"), std::string::npos);
    EXPECT_NE(dir.read("VELK.OUT").find("#304"), std::string::npos);
    EXPECT_NE(dir.read("VELK.OUT").find("#305"), std::string::npos);
    EXPECT_TRUE(leftoverReplacements(dir).empty());
}

}  // namespace
}  // namespace velkor::test
