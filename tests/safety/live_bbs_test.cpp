// The host BBS keeps working while Velkor runs on its message base: it appends message
// bodies and index records and changes the status bytes of records, the index size
// write of the message in hand among them. Afterwards every record holds what the BBS
// wrote (its size field aside, where Velkor stripped the body), every body the BBS wrote
// is whole or correctly stripped, and every size gives its body's length. The run is in
// memory, the BBS acting between its file operations; the BBS in a thread of its own on
// the disk is in real_disk_test.cpp.
#include <gtest/gtest.h>

#include "harness/host_bbs.hpp"
#include "harness/memory_run.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

bool isSizeWrite(const FileOp& op) {
    return op.kind == FileOpKind::writeAt && op.path.ends_with("msgs.idx");
}

// The BBS acts between Velkor's file operations: every fifth, and right before each
// index size write it changes the status byte of that very record.
TEST(LiveBbs, WritesBetweenTheFileOperationsOfARun) {
    const auto files = memoryHomeOn();
    const BaseLayout base = liveBase();
    base.writeTo(*files);
    FilesInMemory written(*files);
    HostBbs bbs(written, base);
    int statusBesideSize = 0;
    FaultPlan plan{.beforeEach = [&](const FileOp& op) {
        if (isSizeWrite(op)) {
            bbs.changeStatus(recordHolding(op.offset), '\x0b');
            ++statusBesideSize;
        } else if (op.number % 5 == 0) {
            bbs.step();
        }
    }};
    const std::string transcript = runInMemory(*files, {liveArguments}, [&](FileSystem& inner) {
                                       return std::make_unique<FaultInjection>(inner, plan);
                                   }).transcript;
    EXPECT_TRUE(transcript.starts_with(statusLineOf("VELK.001") + statusLineOf("VELK.002")) &&
                transcript.find('\a') == std::string::npos)
        << transcript;
    EXPECT_GT(statusBesideSize, 100);
    EXPECT_GT(bbs.appended(), 100);
    EXPECT_EQ(bbs.problems(), "");
    EXPECT_TRUE(leftoverReplacements(*files).empty());
}

}  // namespace
}  // namespace velkor::test
