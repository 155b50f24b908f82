#include "core/file_table.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/failure.hpp"
#include "core/files_by_path.hpp"
#include "core/number.hpp"
#include "support/failure_of.hpp"
#include "support/memory_file_system.hpp"

namespace velkor {
namespace {

using test::failureOf;

// Files held in memory, named from the root, which is the current directory.
class FileTableTest : public ::testing::Test {
protected:
    // Reads the whole of bytes as lines through channel 1. The end is asked for before each read
    // because reading past it fails with 62, and closeAll frees the channel for the next case.
    std::vector<Text> linesOf(const std::string& bytes) {
        fs.write("F", bytes);
        files.openForLines(1, "F");
        std::vector<Text> lines;
        while (!files.atEndOfFile(1)) {
            lines.push_back(files.readLine(1));
        }
        files.closeAll();
        return lines;
    }

    // Declared before files, which is built on it and so must also be destroyed first.
    test::MemoryFileSystem fs;
    FileTable files{fs};
};

TEST_F(FileTableTest, ReadsLinesAsTheLineEndRulesSay) {
    using Lines = std::vector<Text>;
    // A CR ends a line and takes one LF directly after it along; an LF elsewhere is data, and so
    // is a CR directly after an LF. Zero bytes are dropped but still part the two: in A CR 0 LF B
    // the LF opens the second line. The byte 1A ends the file wherever it stands.
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"A\r\nB\nC\rD", {"A", "B\nC", "D"}},
        {"A\x1a"
         "B\r\n",
         {"A"}},
        {"\x1a", {}},
        {"", {}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"A\r", {"A"}},
        {"A\n\rB\r\n", {"A\n\rB"}},
        {std::string("A\r\0\nB", 5), {"A", "\nB"}},
        {std::string("A\n\0\rB", 5), {"A\n", "B"}},
        {std::string("\0A\0\r\n", 5), {"A"}},
        {std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
        {std::string(5000, 'y'), {std::string(5000, 'y')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)));
        EXPECT_EQ(linesOf(c.bytes), c.lines);
    }
}

TEST_F(FileTableTest, ReadFailures) {
    fs.write("F", "A\r\n");
    files.openForLines(1, "F");
    files.readLine(1);
    EXPECT_EQ(failureOf([&] { files.readLine(1); }), 62);
    EXPECT_EQ(failureOf([&] { files.openForLines(1, "F"); }), 55);
    EXPECT_EQ(failureOf([&] { files.writeItems(1, {"x"}, true); }), 54);
    files.closeAll();

    // Bytes 0 count against the bytes a line may hold, though the line drops them: a file
    // of them costs no more than one line's reading.
    for (const std::string& longLine :
         {std::string(32768, 'z'), std::string(32768, '\0'), std::string(32767, '\0') + "z"}) {
        fs.write("LONG", longLine + "\r\nnext");
        files.openForLines(2, "LONG");
        EXPECT_EQ(failureOf([&] { files.readLine(2); }), 5);
        files.closeAll();
    }
    fs.write("ZEROS", std::string(32767, '\0') + "\r\nnext");
    files.openForLines(2, "ZEROS");
    EXPECT_EQ(files.readLine(2), "");
    EXPECT_EQ(files.readLine(2), "next");
    files.closeAll();

    EXPECT_EQ(failureOf([&] { files.openForLines(1, "MISSING"); }), 53);
    EXPECT_EQ(failureOf([&] { files.openForLines(1, "NODIR\\F"); }), 76);
    EXPECT_EQ(failureOf([&] { files.openForLines(1, ""); }), 52);
    EXPECT_EQ(failureOf([&] { files.openForLines(3, "F"); }), 52);
    EXPECT_EQ(failureOf([&] { deleteFile(fs, "MISSING"); }), 53);
    EXPECT_EQ(fileExists(fs, "NODIR\\F"), "");
    EXPECT_EQ(fileExists(fs, "f"), "F");
}

TEST_F(FileTableTest, WritesItemsWithLineEnds) {
    files.createAnew(5, "OUT");
    files.writeItems(5, {numberItem(3)}, true);
    files.writeItems(5, {"a", "", "b"}, false);
    // No items, but the line end is still written: it closes the line "ab" begun by the call
    // before.
    files.writeItems(5, {}, true);
    EXPECT_EQ(failureOf([&] { files.atEndOfFile(5); }), 54);
    files.closeAll();
    EXPECT_EQ(fs.read("OUT"), " 3 \r\nab\r\n");
}

TEST_F(FileTableTest, RecordsReadWithZeroFill) {
    constexpr int recordLength = 272;
    const auto length = static_cast<std::size_t>(recordLength);
    const std::string whole(length, 'a');
    fs.write("IDX", whole + std::string(100, 'b'));
    files.openForRecords(1, "IDX", recordLength);
    EXPECT_EQ(files.fileLength(1), recordLength + 100);
    EXPECT_EQ(files.readRecord(1, 1), whole);
    EXPECT_EQ(files.readRecord(1, 2), std::string(100, 'b') + std::string(length - 100, '\0'));
    EXPECT_EQ(files.readRecord(1, 3), std::string(length, '\0'));
    EXPECT_EQ(failureOf([&] { files.readRecord(1, 0); }), 63);
    files.closeAll();

    EXPECT_EQ(failureOf([&] { files.openForRecords(1, "NEWIDX", recordLength); }), 53);
    EXPECT_FALSE(fs.exists("NEWIDX"));  // a file of records is never made
}

TEST_F(FileTableTest, BytesReadUpToTheEnd) {
    fs.write("BODY", "0123456789");
    files.openForBytes(2, "BODY");
    EXPECT_EQ(files.readWhole(2, 4), "0123");
    EXPECT_EQ(files.readWhole(2, 100), "0123456789");
    files.closeAll();
    files.openForBytes(2, "EMPTY");
    EXPECT_EQ(files.fileLength(2), 0);
    files.closeAll();
    EXPECT_TRUE(fs.exists("EMPTY"));
}

TEST_F(FileTableTest, ReplacementTakesEffectOnlyWhenCommitted) {
    fs.write("CONF", "old\r\n");
    // The name is matched without regard to case, and the file keeps its spelling CONF. Closing
    // without commitChannel drops the new text.
    files.createReplacing(1, "conf");
    files.writeItems(1, {"new"}, true);
    files.closeAll();
    EXPECT_EQ(fs.read("CONF"), "old\r\n");
    EXPECT_EQ(fs.list("/"), std::vector<std::string>{"CONF"});  // the new file dropped

    files.createReplacing(1, "conf");
    files.writeItems(1, {"new"}, true);
    files.commitChannel(1);
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_EQ(fs.read("CONF"), "new\r\n");
    EXPECT_EQ(fs.list("/"), std::vector<std::string>{"CONF"});
}

}  // namespace
}  // namespace velkor
