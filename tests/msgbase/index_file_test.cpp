#include "msgbase/index_file.hpp"

#include <gtest/gtest.h>

#include "core/failure.hpp"
#include "msgbase_fixture.hpp"

namespace velkor::test {
namespace {

class IndexFileTest : public MsgbaseTest {
protected:
    IndexFileTest() {
        index() = indexFileBytes({{.number = 101, .subject = "First"},
                                  {.number = 102, .type = 'p', .subject = "Second"}});
    }
};

TEST_F(IndexFileTest, ReadsARecordAndLeavesTheIndexOpenUntilItsSubjectIsRead) {
    EXPECT_EQ(readIndexRecord(run, 3).msgNumber, 102.0f);
    EXPECT_TRUE(run.files.isOpen(mainChannel));
    // Read again from the open index, which is closed and opened anew for a record.
    const IndexRecord record = readIndexRecord(run, 2);
    EXPECT_EQ(record, decodeIndexRecord(recordBytes(index(), 2)));
    EXPECT_EQ(record.subject, "");
    EXPECT_EQ(readIndexSubject(run, 2), "First");
    EXPECT_FALSE(run.files.isOpen(mainChannel));
}

TEST_F(IndexFileTest, ReadingARecordClosesOnlyTheIndex) {
    run.files.openForBytes(secondChannel, "BB101.MSG");
    readIndexRecord(run, 2);
    EXPECT_TRUE(run.files.isOpen(secondChannel));
    readIndexSubject(run, 2);
    EXPECT_FALSE(run.files.isOpen(secondChannel));
}

TEST_F(IndexFileTest, ARecordBeyondTheEndReadsAsZeros) {
    EXPECT_EQ(readIndexRecord(run, 4), decodeIndexRecord(std::string(lengthOfRecords(1), '\0')));
    EXPECT_EQ(readIndexSubject(run, 4), "");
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
    readIndexSubject(run, 3);
    index()[startOfRecord(3) + statusFieldOffset] = 40;  // the BBS marks the message meanwhile
    std::string expected = index();
    putSizeField(expected, 3, 16);
    writeIndexSize(run, 3, 16);
    EXPECT_EQ(index(), expected);
}

TEST_F(IndexFileTest, DoesNotPadAPartialLastRecord) {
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
