#include "msgbase/index_file.hpp"

#include <gtest/gtest.h>

#include <functional>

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

// A size as a batch writes it after its body's rename: the four bytes of the size field
// alone, whatever the BBS changed in the record since it was read, no padding of a
// partial last record, and the record's message number as its guard.
TEST_F(IndexFileTest, WritesTheSizeFieldAlone) {
    const struct {
        const char* what;
        std::function<void(std::string&)> meanwhile;  // what the BBS did since the read
    } cases[] = {
        {"as read", [](std::string&) {}},
        {"the BBS marked the message",
         [](std::string& i) { i[startOfRecord(3) + statusFieldOffset] = 40; }},
        {"a partial last record", [](std::string& i) { i.resize(startOfRecord(3) + 100); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        index() = indexFileBytes({{.number = 101, .subject = "First"},
                                  {.number = 102, .type = 'p', .subject = "Second"}});
        const IndexRecord record = readIndexRecord(run, 3);
        run.files.closeAll();
        c.meanwhile(index());
        std::string expected = index();
        putSizeField(expected, 3, 1234);
        // As the batch writes it, through the file that has the index's name now.
        const FollowUpWrite size = indexSizeFollowUp(run, 3, record, 1234);
        FileHandle file;
        ASSERT_EQ(fs.open(size.dosPath, OpenMode::readWrite, file), FailureCode::none);
        EXPECT_EQ(fs.writeAt(file, size.offset, size.bytes.data(), size.bytes.size()),
                  FailureCode::none);
        EXPECT_EQ(fs.close(file), FailureCode::none);
        EXPECT_EQ(index(), expected);
        EXPECT_EQ(size.guardOffset, startOfRecord(3));
        EXPECT_EQ(size.guard, recordBytes(index(), 3).substr(0, 2));
    }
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
