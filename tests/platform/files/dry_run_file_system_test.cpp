// The preview's file system: every change the run makes is seen by the run itself and
// by nobody else; the directory tree on disk stays as it was, byte for byte.

#include "platform/files/dry_run_file_system.hpp"

#include "platform/files/posix_file_system.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/current_dir.hpp"
#include "support/temp_dir.hpp"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Lays the preview over a real file system on the same temporary directory. A test makes its
// changes through the preview and then compares a fresh tree() with onDisk, so the snapshot has to
// be taken after the constructor's own two files are written.
class DryRunFileSystemTest : public ::testing::Test {
protected:
    DryRunFileSystemTest()
        : inside(dir.path()), disk(DriveMap{{{'C', dir.path()}}}), preview(disk) {
        dir.write("MAIL/BB4801.MSG", "R:one\r\nR:two\r\nbody\r\n");
        dir.write("VELK.OUT", "old report\r\n");
        onDisk = tree();
    }

    // Maps each relative path to the file's bytes, so a file added, removed, renamed or altered
    // makes two trees differ. Directories get a fixed mark, which lets a new empty directory show
    // up too. Times and modes are not compared.
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), dir.path()).string()] =
                entry.is_directory() ? "<directory>"
                                     : std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

    // The whole file as the preview sees it, or "failure n".
    std::string readWhole(std::string_view dosPath) {
        FileHandle file;
        if (const FailureCode code = preview.open(dosPath, OpenMode::readExisting, file).code;
            code != FailureCode::none) {
            return "failure " + std::to_string(numberOf(code));
        }
        std::uint64_t size = 0;
        EXPECT_EQ(preview.length(file, size), FailureCode::none);
        // Room for 16 bytes more than the reported length, so a read that runs past the end shows
        // up as got larger than size.
        std::string bytes(size + 16, '\0');
        std::size_t got = 0;
        EXPECT_EQ(preview.readAt(file, 0, bytes.data(), bytes.size(), got), FailureCode::none);
        EXPECT_EQ(got, size);
        bytes.resize(got);
        EXPECT_EQ(preview.close(file), FailureCode::none);
        return bytes;
    }

    // Offsets count bytes from the start of the file. A failed ASSERT here leaves this helper but
    // not the test that called it.
    void write(std::string_view dosPath, OpenMode mode, std::uint64_t offset,
               std::string_view bytes) {
        FileHandle file;
        ASSERT_EQ(preview.open(dosPath, mode, file), FailureCode::none);
        ASSERT_EQ(preview.writeAt(file, offset, bytes.data(), bytes.size()), FailureCode::none);
        ASSERT_EQ(preview.close(file), FailureCode::none);
    }

    // Has to stay ahead of the members below: they are built in the order declared, and inside and
    // disk take their path from dir, as preview takes disk.
    TempDir dir;
    test::CurrentDir inside;
    PosixFileSystem disk;
    DryRunFileSystem preview;
    std::map<std::string, std::string> onDisk;
};

TEST_F(DryRunFileSystemTest, WritesAreSeenByTheRunAndNeverReachTheDisk) {
    // A write into the middle of an existing file, under another spelling of its name.
    write("C:\\mail\\bb4801.msg", OpenMode::readWriteCreate, 2, "ONE");
    // Offset 2 lies just after "R:", so the three bytes of "one" are replaced and the rest still
    // reads as on disk.
    EXPECT_EQ(readWhole("MAIL/BB4801.MSG"), "R:ONE\r\nR:two\r\nbody\r\n");
    // Appending past the end, and a file created by the mode.
    write("VELK.OUT", OpenMode::writeCreate, 12, "entry\r\n");
    // "old report\r\n" is 12 bytes long, so the write at offset 12 begins exactly at the end, and
    // writeCreate has kept the old text.
    EXPECT_EQ(readWhole("velk.out"), "old report\r\nentry\r\n");
    write("VELKOR.LOG", OpenMode::writeCreate, 0, "log\r\n");
    EXPECT_EQ(readWhole("VELKOR.LOG"), "log\r\n");
    // The new file is found under another case and reported in the spelling it was created with.
    EXPECT_EQ(preview.plainFileName("velkor.log"), "VELKOR.LOG");
    // Emptied by the mode, and a missing file opened for records: an empty file.
    write("VELK.OUT", OpenMode::writeTruncate, 0, "new\r\n");
    EXPECT_EQ(readWhole("VELK.OUT"), "new\r\n");
    FileHandle index;
    ASSERT_EQ(preview.open("MAIL\\MESSAGES.IDX", OpenMode::readWriteCreate, index),
              FailureCode::none);
    // Starts at a wrong value, so a length call that leaves it untouched cannot pass for an empty
    // file.
    std::uint64_t size = 99;
    EXPECT_EQ(preview.length(index, size), FailureCode::none);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(preview.close(index), FailureCode::none);

    EXPECT_EQ(tree(), onDisk);
}

TEST_F(DryRunFileSystemTest, ReplacementsAndDeletionsHappenInMemoryOnly) {
    FileHandle temp;
    ASSERT_EQ(preview.beginReplace("MAIL\\BB4801.MSG", temp), FailureCode::none);
    ASSERT_EQ(preview.writeAt(temp, 0, "R:two\r\nbody\r\n", 13), FailureCode::none);
    // Until the commit, the replacement's bytes are reached through its handle alone, and the name
    // still gives the old body.
    EXPECT_EQ(readWhole("MAIL\\BB4801.MSG"), "R:one\r\nR:two\r\nbody\r\n");
    ASSERT_EQ(preview.commitReplace(temp, "MAIL\\BB4801.MSG"), FailureCode::none);
    EXPECT_EQ(readWhole("MAIL\\BB4801.MSG"), "R:two\r\nbody\r\n");
    EXPECT_EQ(preview.plainFileName("MAIL\\BB4801.MSG"), "BB4801.MSG");

    ASSERT_EQ(preview.beginReplace("MAIL\\BB4802.MSG", temp), FailureCode::none);
    // Giving up a replacement for a name that had no file leaves no file of that name behind.
    preview.abandonReplace(temp);
    EXPECT_EQ(preview.plainFileName("MAIL\\BB4802.MSG"), "");

    EXPECT_EQ(preview.remove("VELK.OUT"), FailureCode::none);
    EXPECT_EQ(preview.plainFileName("VELK.OUT"), "");
    // The file is still on disk, yet the preview must answer as if it were gone: opening gives
    // error 53, and a second removal fails just like that of a name that was never there.
    EXPECT_EQ(readWhole("VELK.OUT"), "failure 53");
    EXPECT_EQ(preview.remove("VELK.OUT"), FailureCode::fileNotFound);
    EXPECT_EQ(preview.remove("NOSUCH.TXT"), FailureCode::fileNotFound);

    EXPECT_EQ(tree(), onDisk);
}

// What the preview keeps of a file on the disk is only what it wrote: bytes the BBS writes
// meanwhile beside them are seen, and so is a body the BBS writes anew after the preview
// replaced it.
TEST_F(DryRunFileSystemTest, TheBbsWritingMeanwhileIsSeen) {
    dir.write("MAIL/MESSAGES.IDX", std::string(64, '.'));
    write("MAIL\\MESSAGES.IDX", OpenMode::readWriteCreate, 13, "SIZE");
    write("MAIL\\MESSAGES.IDX", OpenMode::readWriteCreate, 70, "END");
    dir.write("MAIL/MESSAGES.IDX", std::string(10, '.') + "BBS" + std::string(51, '.'));
    EXPECT_EQ(
        readWhole("MAIL\\MESSAGES.IDX"),
        std::string(10, '.') + "BBSSIZE" + std::string(47, '.') + std::string(6, '\0') + "END");

    FileHandle temp;
    ASSERT_EQ(preview.beginReplace("MAIL\\BB4801.MSG", temp), FailureCode::none);
    ASSERT_EQ(preview.writeAt(temp, 0, "R:two\r\nbody\r\n", 13), FailureCode::none);
    ASSERT_EQ(preview.commitReplace(temp, "MAIL\\BB4801.MSG"), FailureCode::none);
    EXPECT_EQ(readWhole("MAIL\\BB4801.MSG"), "R:two\r\nbody\r\n");
    dir.write("MAIL/BB4801.MSG", "edited by the sysop\r\n");
    EXPECT_EQ(readWhole("MAIL\\BB4801.MSG"), "edited by the sysop\r\n");
}

// Of the report and the log only the length and the last bytes are kept, where an append
// looks for its place; a read further back fails.
TEST_F(DryRunFileSystemTest, AppendedFilesKeepTheirLengthAndLastBytes) {
    DryRunFileSystem appending(disk, {"VELK.OUT"});
    const std::string entry(1000, 'e');
    for (int i = 0; i < 5; ++i) {
        FileHandle report;
        ASSERT_EQ(appending.open("velk.out", OpenMode::readWriteCreate, report), FailureCode::none);
        std::uint64_t size = 0;
        ASSERT_EQ(appending.length(report, size), FailureCode::none);
        EXPECT_EQ(size, 12u + 1000u * static_cast<unsigned>(i));
        ASSERT_EQ(appending.writeAt(report, size, entry.data(), entry.size()), FailureCode::none);
        ASSERT_EQ(appending.close(report), FailureCode::none);
    }
    FileHandle report;
    ASSERT_EQ(appending.open("VELK.OUT", OpenMode::readExisting, report), FailureCode::none);
    std::string last(200, '\0');
    std::size_t got = 0;
    EXPECT_EQ(appending.readAt(report, 5012 - 200, last.data(), last.size(), got),
              FailureCode::none);
    EXPECT_EQ(last.substr(0, got), std::string(200, 'e'));
    EXPECT_EQ(appending.readAt(report, 0, last.data(), last.size(), got),
              FailureCode::deviceIoError);
    ASSERT_EQ(appending.close(report), FailureCode::none);
    EXPECT_EQ(tree(), onDisk);
}

// A path that cannot be reached fails as it would in a real run.
TEST_F(DryRunFileSystemTest, PathFailuresAreTheRealOnes) {
    FileHandle file;
    EXPECT_EQ(preview.open("NODIR\\VELK.OUT", OpenMode::writeCreate, file),
              FailureCode::pathNotFound);
    // The fixture maps drive C and no other, so D: fails as a path, not as a missing file.
    EXPECT_EQ(preview.open("D:\\VELK.OUT", OpenMode::writeCreate, file), FailureCode::pathNotFound);
    // The expected code is asked of the disk's own file system, so the two have to agree whatever
    // that code is.
    EXPECT_EQ(preview.open("", OpenMode::readWriteCreate, file),
              disk.open("", OpenMode::readWriteCreate, file).code);
    EXPECT_EQ(preview.open("NOSUCH.TXT", OpenMode::readExisting, file), FailureCode::fileNotFound);
    EXPECT_EQ(preview.beginReplace("NODIR\\BB1.MSG", file), FailureCode::pathNotFound);
    EXPECT_EQ(tree(), onDisk);
}

}  // namespace
}  // namespace velkor
