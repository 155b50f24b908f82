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
    EXPECT_EQ(readIndexRecord(run, 4), decodeIndexRecord(std::string(272, '\0')));
    EXPECT_EQ(readIndexSubject(run, 4), "");
}

TEST_F(IndexFileTest, WritesTheSizeFieldAlone) {
    std::string expected = index();
    expected.replace(272 + 5, 4, std::string("\xD2\x04\x00\x00", 4));
    writeIndexSize(run, 2, 1234);
    EXPECT_EQ(index(), expected);
    EXPECT_FALSE(run.files.isOpen(mainChannel));
}

TEST_F(IndexFileTest, KeepsWhatTheBbsChangedInTheRecordSinceItWasRead) {
    readIndexRecord(run, 3);
    readIndexSubject(run, 3);
    index()[2 * 272 + 3] = 40;  // the BBS marks the message meanwhile
    std::string expected = index();
    expected.replace(2 * 272 + 5, 4, std::string("\x10\x00\x00\x00", 4));
    writeIndexSize(run, 3, 16);
    EXPECT_EQ(index(), expected);
}

TEST_F(IndexFileTest, DoesNotPadAPartialLastRecord) {
    index().resize(2 * 272 + 100);
    std::string expected = index();
    expected.replace(2 * 272 + 5, 4, std::string("\xD2\x04\x00\x00", 4));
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
