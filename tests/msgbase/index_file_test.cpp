/*
 * Checks reading records of the message index and writing the size of one, against the index bytes
 * held by the fixture. readIndexRecord leaves the index open on mainChannel for the next read,
 * while writeIndexSize leaves that channel closed. The BBS may change the index in between, so the
 * tests alter index() directly and expect those bytes to be read and kept.
 */
#include "msgbase/index_file.hpp"

#include <gtest/gtest.h>

#include "core/failure.hpp"
#include "msgbase_fixture.hpp"

namespace velkor::test {
namespace {

class IndexFileTest : public MsgbaseTest {
protected:
    // The two messages become records 2 and 3; record 1 comes before them.
    IndexFileTest() {
        index() = indexFileBytes({{.number = 101, .subject = "First"},
                                  {.number = 102, .type = 'p', .subject = "Second"}});
    }
};

// One read gives every field, the subject too, and the index stays open for the next.
TEST_F(IndexFileTest, ReadsARecordWithItsSubjectAndLeavesTheIndexOpen) {
    EXPECT_EQ(readIndexRecord(run, 3).msgNumber, 102.0f);
    EXPECT_TRUE(run.files.isOpen(mainChannel));
    const IndexRecord record = readIndexRecord(run, 2);
    // Decoding leaves the subject empty, so it is set by hand.
    IndexRecord expected = decodeIndexRecord(recordBytes(index(), 2));
    expected.subject = "First";
    EXPECT_EQ(record, expected);
    EXPECT_TRUE(run.files.isOpen(mainChannel));
}

// What the BBS writes into the open index meanwhile is read.
TEST_F(IndexFileTest, TheOpenIndexShowsWhatTheBbsWroteMeanwhile) {
    readIndexRecord(run, 2);
    index()[startOfRecord(3) + statusFieldOffset] = 40;
    EXPECT_EQ(readIndexRecord(run, 3).statusByte, 40);
}

TEST_F(IndexFileTest, ARecordBeyondTheEndReadsAsZeros) {
    // The index has three records, so 4 is the first beyond the end.
    EXPECT_EQ(readIndexRecord(run, 4), decodeIndexRecord(std::string(lengthOfRecords(1), '\0')));
}

TEST_F(IndexFileTest, WritesTheSizeFieldAlone) {
    std::string expected = index();
    expected.replace(startOfRecord(2) + sizeFieldOffset, sizeFieldWidth,
                     std::string("\xD2\x04\x00\x00", 4));
    writeIndexSize(run, 2, 1234);
    EXPECT_EQ(index(), expected);
    EXPECT_FALSE(run.files.isOpen(mainChannel));
}

TEST_F(IndexFileTest, KeepsWhatTheBbsChangedInTheRecordSinceItWasRead) {
    readIndexRecord(run, 3);
    run.files.closeAll();
    index()[startOfRecord(3) + statusFieldOffset] = 40;  // the BBS marks the message meanwhile
    // Taken after the BBS's change: writing back the whole record as read before would undo the
    // 40.
    std::string expected = index();
    putSizeField(expected, 3, 16);
    writeIndexSize(run, 3, 16);
    EXPECT_EQ(index(), expected);
}

TEST_F(IndexFileTest, DoesNotPadAPartialLastRecord) {
    // The size field lies within the 100 bytes left, so writing it must not lengthen the file.
    index().resize(startOfRecord(3) + 100);
    std::string expected = index();
    putSizeField(expected, 3, 1234);
    writeIndexSize(run, 3, 1234);
    EXPECT_EQ(index(), expected);
}

TEST_F(IndexFileTest, AnEmptyIndexNameFailsWithCode52) {
    run.params.indexFile.clear();
    try {
        readIndexRecord(run, 2);
        FAIL() << "no failure raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::badFileNameOrNumber);
    }
}

}  // namespace
}  // namespace velkor::test
