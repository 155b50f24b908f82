#include "core/file_table.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/failure.hpp"
#include "core/number.hpp"
#include "platform/posix_file_system.hpp"
#include "support/failure_of.hpp"
#include "support/temp_dir.hpp"

namespace velkor {
namespace {

using test::failureOf;
using test::TempDir;

class FileTableTest : public ::testing::Test {
protected:
    std::string path(std::string_view name) const { return dir.pathOf(name); }
    std::vector<Text> linesOf(const std::string& bytes) {
        dir.write("F", bytes);
        files.openForLines(1, path("F"));
        std::vector<Text> lines;
        while (!files.atEndOfFile(1)) {
            lines.push_back(files.readLine(1));
        }
        files.closeAll();
        return lines;
    }

    TempDir dir;
    PosixFileSystem fs;
    FileTable files{fs};
};

TEST_F(FileTableTest, ReadsLinesAsTheLineEndRulesSay) {
    using Lines = std::vector<Text>;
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
    dir.write("F", "A\r\n");
    files.openForLines(1, path("F"));
    files.readLine(1);
    EXPECT_EQ(failureOf([&] { files.readLine(1); }), 62);
    EXPECT_EQ(failureOf([&] { files.openForLines(1, path("F")); }), 55);
    EXPECT_EQ(failureOf([&] { files.writeItems(1, {"x"}, true); }), 54);
    files.closeAll();

    dir.write("LONG", std::string(32768, 'z'));
    files.openForLines(2, path("LONG"));
    EXPECT_EQ(failureOf([&] { files.readLine(2); }), 5);
    files.closeAll();

    EXPECT_EQ(failureOf([&] { files.openForLines(1, path("MISSING")); }), 53);
    EXPECT_EQ(failureOf([&] { files.openForLines(1, path("NODIR/F")); }), 76);
    EXPECT_EQ(failureOf([&] { files.openForLines(1, ""); }), 52);
    EXPECT_EQ(failureOf([&] { files.openForLines(3, path("F")); }), 52);
    EXPECT_EQ(failureOf([&] { files.deleteFile(path("MISSING")); }), 53);
    EXPECT_EQ(files.fileExists(path("NODIR/F")), "");
    EXPECT_EQ(files.fileExists(path("f")), "F");
}

TEST_F(FileTableTest, WritesItemsWithLineEnds) {
    files.createAnew(5, path("OUT"));
    files.writeItems(5, {numberItem(3)}, true);
    files.writeItems(5, {"a", "", "b"}, false);
    files.writeItems(5, {}, true);
    EXPECT_EQ(failureOf([&] { files.atEndOfFile(5); }), 54);
    files.closeAll();
    EXPECT_EQ(dir.read("OUT"), " 3 \r\nab\r\n");
}

TEST_F(FileTableTest, AppendsOverAnEndOfFileMarkInTheLastBytes) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"", "NEW\r\n"},
        {"OLD\r\n", "OLD\r\nNEW\r\n"},
        {"OLD\r\n\x1a", "OLD\r\nNEW\r\n"},
        {"OLD\x1a\x1a\x1a", "OLDNEW\r\n"},
        {"AB\x1a"
         "0123456789",
         "ABNEW\r\n456789"},
        {"\x1a" + std::string(128, '-'), "\x1a" + std::string(128, '-') + "NEW\r\n"},
        {"A\x1a" + std::string(126, '-'), "ANEW\r\n" + std::string(122, '-')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before.substr(0, 16)));
        dir.write("LOG", c.before);
        files.openForAppend(1, path("LOG"));
        files.writeItems(1, {"NEW"}, true);
        files.closeAll();
        EXPECT_EQ(dir.read("LOG"), c.after);
    }
}

TEST_F(FileTableTest, RecordsReadWithZeroFillAndWrittenByField) {
    const auto length = static_cast<std::size_t>(indexRecordLength);
    const std::string whole(length, 'a');
    dir.write("IDX", whole + std::string(100, 'b'));
    files.openForRecords(1, path("IDX"), indexRecordLength);
    EXPECT_EQ(files.fileLength(1), indexRecordLength + 100);
    EXPECT_EQ(files.readRecord(1, 1), whole);
    EXPECT_EQ(files.readRecord(1, 2), std::string(100, 'b') + std::string(length - 100, '\0'));
    EXPECT_EQ(files.readRecord(1, 3), std::string(length, '\0'));
    EXPECT_EQ(failureOf([&] { files.readRecord(1, 0); }), 63);
    files.writeRecordField(1, 2, 5, "XYZW");
    files.closeAll();
    EXPECT_EQ(dir.read("IDX"), whole + "bbbbbXYZW" + std::string(91, 'b'));

    files.openForRecords(1, path("NEWIDX"), indexRecordLength);
    EXPECT_EQ(files.fileLength(1), 0);
    files.writeRecord(1, 2, std::string(length, 'r'));
    files.closeAll();
    EXPECT_EQ(dir.read("NEWIDX"), std::string(length, '\0') + std::string(length, 'r'));
}

TEST_F(FileTableTest, BytesReadUpToTheEnd) {
    dir.write("BODY", "0123456789");
    files.openForBytes(2, path("BODY"));
    EXPECT_EQ(files.readBytes(2, 4), "0123");
    EXPECT_EQ(files.readBytes(2, 100), "456789");
    EXPECT_EQ(files.readBytes(2, 1), "");
    EXPECT_EQ(failureOf([&] { files.readBytes(2, -1); }), 5);
    files.closeAll();
    files.openForBytes(2, path("EMPTY"));
    EXPECT_EQ(files.fileLength(2), 0);
    files.closeAll();
    EXPECT_TRUE(dir.exists("EMPTY"));
}

TEST_F(FileTableTest, ReplacementTakesEffectOnlyWhenCommitted) {
    dir.write("CONF", "old\r\n");
    files.createReplacing(1, path("conf"));
    files.writeItems(1, {"new"}, true);
    files.closeAll();
    EXPECT_EQ(dir.read("CONF"), "old\r\n");

    files.createReplacing(1, path("conf"));
    files.writeItems(1, {"new"}, true);
    files.commitChannel(1);
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_EQ(dir.read("CONF"), "new\r\n");
    EXPECT_FALSE(dir.exists("conf"));
}

}  // namespace
}  // namespace velkor
