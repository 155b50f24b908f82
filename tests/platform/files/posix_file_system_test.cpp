// DOS paths looked up on a Linux directory tree, the failure codes of the host
// conditions, and the safe replacement of whole files.

#include "platform/files/posix_file_system.hpp"

#include "platform/files/host_files.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/current_dir.hpp"
#include "support/replace_file.hpp"
#include "support/temp_dir.hpp"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each file holds its own on-disk path, so reading it tells which file a path reached.
class PosixFileSystemTest : public ::testing::Test {
protected:
    // Maps drive C to the temporary directory and fills it. Each file's content is its own
    // relative path, so a wrong match shows up as the wrong text and not merely as a successful
    // read.
    PosixFileSystemTest() : files(DriveMap{{{'C', dir.path()}}}) {
        for (const char* name : {"msg/bb1234.msg", "Mixed/Bb77.Msg", "messages.dat.old",
                                 "longdirectoryname/inner.txt", "UPPER.TXT", "plain.txt"}) {
            dir.write(name, name);
        }
        // Stays empty, so it serves both as a directory met where a file is asked for and as a
        // place whose listing shows just what a test put there.
        dir.makeDir("sub");
    }

    std::string readWhole(std::string_view dosPath) { return readWholeFrom(files, dosPath); }

    static std::string readWholeFrom(FileSystem& files, std::string_view dosPath) {
        FileHandle file;
        if (FailureCode code = files.open(dosPath, OpenMode::readExisting, file).code;
            code != FailureCode::none) {
            return "failure " + std::to_string(numberOf(code));
        }
        std::string bytes(4096, '\0');
        std::size_t got = 0;
        EXPECT_EQ(files.readAt(file, 0, bytes.data(), bytes.size(), got), FailureCode::none);
        bytes.resize(got);
        EXPECT_EQ(files.close(file), FailureCode::none);
        return bytes;
    }

    // The handle goes out of scope on return, which closes the file, but the effect on disk stays:
    // a mode that creates or empties has done so even though just the code is handed back.
    FailureCode openCode(std::string_view dosPath, OpenMode mode) {
        FileHandle file;
        return files.open(dosPath, mode, file).code;
    }

    std::vector<std::string> entriesOf(std::string_view subdir = "") const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.pathOf(subdir))) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives its entries in no fixed order. The sort goes by byte value,
        // so capitals come before small letters: "UPPER.TXT" stands before "device". Expected
        // lists must be written in that order.
        std::sort(names.begin(), names.end());
        return names;
    }

    FsResult replaceWith(std::string_view dosPath, std::string_view bytes) {
        // The test:: is needed: the bare name would find this member itself, which takes no file
        // system argument.
        return test::replaceWith(files, dosPath, bytes);
    }

    // Must stay declared before files. Members are built in declaration order and the constructor
    // reads dir.path() to build files. They are destroyed in reverse, so the file system goes
    // before its directory.
    TempDir dir;
    PosixFileSystem files;
};

// A name stands only for itself: an entry on disk is never shortened to match.
TEST_F(PosixFileSystemTest, NamesMatchOnlyThemselvesWithoutRegardToCase) {
    // The file name asked for is cut to 8.3 and the name on disk is not. PLAIN.TXT.OLD becomes
    // PLAIN.TXT and reaches plain.txt, while MESSAGES.DAT.OLD becomes MESSAGES.DAT, which does not
    // equal messages.dat.old. Directory names are compared whole: LONGDIRE misses what
    // LONGDIRECTORYNAME reaches.
    static const struct {
        const char* dosPath;
        const char* reaches;
    } cases[] = {
        {"C:\\MSG\\BB1234.MSG", "msg/bb1234.msg"},
        {"C:/msg/bb1234.msg", "msg/bb1234.msg"},
        {"c:\\Msg\\bB1234.mSG", "msg/bb1234.msg"},
        {"C:\\\\MSG\\\\BB1234.MSG", "msg/bb1234.msg"},
        {"C:MSG\\BB1234.MSG", "msg/bb1234.msg"},
        {"C:\\MIXED\\BB77.MSG", "Mixed/Bb77.Msg"},
        {"C:\\upper.txt", "UPPER.TXT"},
        {"C:\\MESSAGES.DAT", "failure 53"},
        {"C:\\LONGDIRE\\INNER.TXT", "failure 76"},
        {"C:\\LONGDIRECTORYNAME\\INNER.TXT", "longdirectoryname/inner.txt"},
        {"C:\\MSG\\BB1234.MSGX", "msg/bb1234.msg"},  // cut to 8.3, as DOS asks for it
        {"C:\\PLAIN.TXT.OLD", "plain.txt"},
        {"C:\\MESSAGES.DAT.OLD", "failure 53"},
        {"C:\\SUB\\..\\MSG\\.\\BB1234.MSG", "msg/bb1234.msg"},
        {"C:\\MESSAGES", "failure 53"},  // no extension: not the 8.3 form of the long name
        {"C:\\MESSAGES.DA", "failure 53"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readWhole(c.dosPath), c.reaches) << c.dosPath;
    }
}

TEST_F(PosixFileSystemTest, RootedAndRelativePaths) {
    // A host path with no drive letter is also matched without regard to case. This comes before
    // the change of current directory, so it can't depend on it.
    EXPECT_EQ(readWhole(dir.pathOf("MSG/BB1234.MSG")), "msg/bb1234.msg");
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before
    // the relative lookups below run.
    test::CurrentDir inside(dir.path());
    EXPECT_EQ(readWhole("MSG\\BB1234.MSG"), "msg/bb1234.msg");
    // Climbs out of the directory and comes back in by its own name, so the part after ".." is
    // looked up in the parent.
    EXPECT_EQ(readWhole("..\\" + fs::path(dir.path()).filename().string() + "\\PLAIN.TXT"),
              "plain.txt");
}

TEST_F(PosixFileSystemTest, HostConditionsGiveTheirFailureCodes) {
    // A plain blocking open of a FIFO waits for the other end, so a lookup that opened it that way
    // would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.pathOf("fifo").c_str(), 0600), 0);
    // The link leads to a character device that anyone may write to, so the refusal must come from
    // the kind of file and not from its permissions.
    ASSERT_EQ(symlink("/dev/null", dir.pathOf("device").c_str()), 0);
    // 300 characters is over the 255 bytes Linux allows in one name. The long part is a directory,
    // yet the expected code is badFileName and not pathNotFound.
    const std::string tooLong = "C:\\" + std::string(300, 'X') + "\\X.TXT";
    static const struct {
        std::string dosPath;
        OpenMode mode;
        FailureCode code;
    } cases[] = {
        {"", OpenMode::readCreate, FailureCode::badFileNameOrNumber},
        {"D:\\X.TXT", OpenMode::readCreate, FailureCode::pathNotFound},  // drive with no mapping
        {"C:\\NODIR\\X.TXT", OpenMode::writeTruncate, FailureCode::pathNotFound},
        {"C:\\PLAIN.TXT\\X.TXT", OpenMode::readCreate,
         FailureCode::pathNotFound},  // a file on the way
        {"C:\\MISSING.TXT", OpenMode::readExisting, FailureCode::fileNotFound},
        {"C:\\SUB", OpenMode::readExisting, FailureCode::pathFileAccessError},
        {"C:\\SUB", OpenMode::writeTruncate, FailureCode::pathFileAccessError},
        {"C:\\SUB\\", OpenMode::readCreate, FailureCode::pathFileAccessError},
        {"C:", OpenMode::readExisting, FailureCode::pathFileAccessError},
        {"C:\\NODIR\\", OpenMode::readCreate, FailureCode::pathNotFound},
        {tooLong, OpenMode::readCreate, FailureCode::badFileName},
        {"C:\\FIFO", OpenMode::readExisting,
         FailureCode::pathFileAccessError},  // must not wait for a writer
        {"C:\\FIFO", OpenMode::writeCreate, FailureCode::pathFileAccessError},
        {"C:\\DEVICE", OpenMode::readWriteCreate, FailureCode::pathFileAccessError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openCode(c.dosPath, c.mode), c.code) << c.dosPath;
    }
    // The refused opens must leave nothing behind, even in modes that create: the list is the
    // fixture's own names plus the two entries made above.
    EXPECT_EQ(entriesOf(),
              (std::vector<std::string>{"Mixed", "UPPER.TXT", "device", "fifo", "longdirectoryname",
                                        "messages.dat.old", "msg", "plain.txt", "sub"}));
}

TEST_F(PosixFileSystemTest, ReadOnlyFileIsRefused) {
    // Root can open a file for writing whatever its mode bits say, so the refusal expected below
    // would not happen.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root is not held back by permissions";
    }
    ASSERT_EQ(chmod(dir.pathOf("plain.txt").c_str(), 0444), 0);
    // The same 0444 file is refused or opened according to the access the mode asks for, so
    // permission is judged for each open and not once for the file.
    EXPECT_EQ(openCode("C:\\PLAIN.TXT", OpenMode::writeCreate), FailureCode::pathFileAccessError);
    EXPECT_EQ(openCode("C:\\PLAIN.TXT", OpenMode::readExisting), FailureCode::none);
}

TEST_F(PosixFileSystemTest, NewFilesAreSpelledAsGivenAndExistingOnesReused) {
    FileHandle file;
    ASSERT_EQ(files.open("C:\\MSG\\NEW.TXT", OpenMode::writeTruncate, file), FailureCode::none);
    ASSERT_EQ(files.writeAt(file, 0, "new", 3), FailureCode::none);
    ASSERT_EQ(files.close(file), FailureCode::none);
    // The old content is 14 bytes and the new 9. Without the emptying, the last five, "4.msg",
    // would still follow "rewritten".
    ASSERT_EQ(files.open("C:\\MSG\\BB1234.MSG", OpenMode::writeTruncate, file), FailureCode::none);
    ASSERT_EQ(files.writeAt(file, 0, "rewritten", 9), FailureCode::none);
    ASSERT_EQ(files.close(file), FailureCode::none);
    EXPECT_EQ(entriesOf(),
              (std::vector<std::string>{"Mixed", "UPPER.TXT", "longdirectoryname",
                                        "messages.dat.old", "msg", "plain.txt", "sub"}));
    // One entry for each file: BB1234.MSG was written into bb1234.msg and not created beside it,
    // while NEW.TXT had no match and kept the caller's capitals.
    EXPECT_EQ(entriesOf("msg"), (std::vector<std::string>{"NEW.TXT", "bb1234.msg"}));
    EXPECT_EQ(dir.read("msg/NEW.TXT"), "new");
    EXPECT_EQ(dir.read("msg/bb1234.msg"), "rewritten");
    EXPECT_EQ(readWhole("c:\\msg\\new.txt"), "new");
}

TEST_F(PosixFileSystemTest, OpenModesCreateKeepOrEmpty) {
    FileHandle file;
    // Starts at a value that is not the answer, so the zero checked below must have been set by
    // length.
    std::uint64_t size = 99;
    ASSERT_EQ(files.open("C:\\EMPTY.DAT", OpenMode::readCreate, file), FailureCode::none);
    ASSERT_EQ(files.length(file, size), FailureCode::none);
    EXPECT_EQ(size, 0u);
    // The handle still holds EMPTY.DAT here and is opened again without a close, so open has to
    // accept a handle in use and let it go on to the next file.
    ASSERT_EQ(files.open("C:\\PLAIN.TXT", OpenMode::writeCreate, file), FailureCode::none);
    ASSERT_EQ(files.writeAt(file, 0, "P", 1), FailureCode::none);
    ASSERT_EQ(files.open("C:\\UPPER.TXT", OpenMode::writeTruncate, file), FailureCode::none);
    ASSERT_EQ(files.close(file), FailureCode::none);
    EXPECT_EQ(dir.read("EMPTY.DAT"), "");
    // writeCreate keeps what is there: one byte written at offset 0 turns "plain.txt" into
    // "Plain.txt". UPPER.TXT below is empty although nothing was written to it, as writeTruncate
    // empties on opening.
    EXPECT_EQ(dir.read("plain.txt"), "Plain.txt");
    EXPECT_EQ(dir.read("UPPER.TXT"), "");
}

TEST_F(PosixFileSystemTest, OpenedReadOnlyRefusesWrites) {
    FileHandle file;
    ASSERT_EQ(files.open("C:\\PLAIN.TXT", OpenMode::readExisting, file), FailureCode::none);
    // The refusal comes from the mode the handle was opened with, not from the file's permissions,
    // and so has a code of its own.
    EXPECT_EQ(files.writeAt(file, 0, "x", 1), FailureCode::badFileMode);
    EXPECT_EQ(dir.read("plain.txt"), "plain.txt");
}

TEST_F(PosixFileSystemTest, RemoveAndPlainFileName) {
    // The answer is the spelling on disk, not the one asked for. An empty string stands for every
    // case with no plain file to name: missing, a directory, no such path, an unmapped drive or an
    // empty path.
    EXPECT_EQ(files.plainFileName("C:\\MSG\\BB1234.MSG"), "bb1234.msg");
    EXPECT_EQ(files.plainFileName("C:\\MESSAGES.DAT"), "");
    EXPECT_EQ(files.plainFileName("C:\\SUB"), "");
    EXPECT_EQ(files.plainFileName("C:\\NODIR\\X.TXT"), "");
    EXPECT_EQ(files.plainFileName("D:\\X.TXT"), "");
    EXPECT_EQ(files.plainFileName(""), "");

    EXPECT_EQ(files.remove("C:\\Msg\\BB1234.MSG"), FailureCode::none);
    EXPECT_FALSE(dir.exists("msg/bb1234.msg"));
    // The second removal tells a missing file in a directory that exists from a missing directory,
    // which the next line checks.
    EXPECT_EQ(files.remove("C:\\MSG\\BB1234.MSG"), FailureCode::fileNotFound);
    EXPECT_EQ(files.remove("C:\\NODIR\\BB1234.MSG"), FailureCode::pathNotFound);
    EXPECT_EQ(files.remove("C:\\SUB"), FailureCode::pathFileAccessError);
    EXPECT_EQ(files.remove(""), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.plainFileName("C:\\MSG\\BB1234.MSG"), "");
}

// The directory listing kept for names that match only without regard to case must
// follow files that come and go, whoever makes them.
TEST_F(PosixFileSystemTest, FilesThatComeAndGoAreSeenAtOnce) {
    // The first lookup makes the file system read the directory, so the changes below test what it
    // remembers. They are made behind its back, through fs and dir.
    EXPECT_EQ(files.plainFileName("C:\\MIXED\\BB77.MSG"), "Bb77.Msg");
    fs::remove(dir.pathOf("Mixed/Bb77.Msg"));
    EXPECT_EQ(files.plainFileName("C:\\MIXED\\BB77.MSG"), "");
    // The same DOS name returns in another spelling. A remembered "Bb77.Msg" would no longer open
    // on a host that tells case apart, so the new spelling has to be found.
    dir.write("Mixed/bB77.mSG", "again");
    dir.write("Mixed/Bb78.Msg", "other");
    EXPECT_EQ(readWhole("C:\\MIXED\\BB77.MSG"), "again");
    EXPECT_EQ(readWhole("C:\\MIXED\\BB78.MSG"), "other");
    // This time the change goes through the file system itself, which must also forget the name it
    // has just removed.
    EXPECT_EQ(files.remove("C:\\MIXED\\BB78.MSG"), FailureCode::none);
    EXPECT_EQ(openCode("C:\\MIXED\\BB78.MSG", OpenMode::readExisting), FailureCode::fileNotFound);
    EXPECT_EQ(replaceWith("C:\\MIXED\\BB77.MSG", "replaced"), FailureCode::none);
    EXPECT_EQ(readWhole("C:\\MIXED\\BB77.MSG"), "replaced");
    // The replacement took the spelling on disk, bB77.mSG, and not the caller's capitals, and left
    // neither a second spelling nor a temporary.
    EXPECT_EQ(entriesOf("Mixed"), std::vector<std::string>{"bB77.mSG"});
}

// A directory walked once stays the one the run works in: moved away, and another one
// or a link to elsewhere put at its path, it is still reached through its handle, for
// reading, making, replacing and removing alike, and nothing at the path is touched.
TEST_F(PosixFileSystemTest, AWalkedDirectoryIsReachedThroughItsHandleOnly) {
    TempDir elsewhere;
    elsewhere.write("BB1234.MSG", "a file of root's");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link put in its place" : "a directory put in its place");
        PosixFileSystem run(DriveMap{{{'C', dir.path()}}});
        EXPECT_EQ(readWholeFrom(run, "C:\\MSG\\BB1234.MSG"), "msg/bb1234.msg");
        fs::rename(dir.pathOf("msg"), dir.pathOf("gone"));
        if (link) {
            fs::create_directory_symlink(elsewhere.path(), dir.pathOf("msg"));
        } else {
            dir.write("msg/BB1234.MSG", "planted");
        }
        EXPECT_EQ(readWholeFrom(run, "C:\\MSG\\BB1234.MSG"), "msg/bb1234.msg");
        EXPECT_EQ(test::replaceWith(run, "C:\\MSG\\BB1234.MSG", "replaced"), FailureCode::none);
        FileHandle made;
        ASSERT_EQ(run.open("C:\\MSG\\NEW.MSG", OpenMode::writeTruncate, made), FailureCode::none);
        EXPECT_EQ(run.close(made), FailureCode::none);
        EXPECT_EQ(run.remove("C:\\MSG\\NEW.MSG"), FailureCode::none);
        EXPECT_EQ(dir.read("gone/bb1234.msg"), "replaced");
        EXPECT_FALSE(dir.exists("gone/NEW.MSG"));
        EXPECT_EQ(link ? elsewhere.read("BB1234.MSG") : dir.read("msg/BB1234.MSG"),
                  link ? "a file of root's" : "planted");
        EXPECT_FALSE(elsewhere.exists("NEW.MSG"));
        fs::remove_all(dir.pathOf("msg"));
        fs::rename(dir.pathOf("gone"), dir.pathOf("msg"));
        dir.write("msg/bb1234.msg", "msg/bb1234.msg");
    }
}

TEST_F(PosixFileSystemTest, DriveMappingsNameTheirDirectories) {
    TempDir other;
    other.write("Velk.001", "config");
    // The trailing slash on C must make no difference to lookups. E has none, and hostPath below
    // still joins directory and name with exactly one.
    PosixFileSystem mapped(DriveMap{{{'C', dir.path() + "/"}, {'E', other.path()}}});
    FileHandle file;
    EXPECT_EQ(mapped.open("e:\\VELK.001", OpenMode::readExisting, file), FailureCode::none);
    EXPECT_EQ(mapped.plainFileName("C:\\MSG\\BB1234.MSG"), "bb1234.msg");
    EXPECT_EQ(mapped.open("F:\\VELK.001", OpenMode::readCreate, file), FailureCode::pathNotFound);
    std::string host;
    EXPECT_EQ(mapped.hostPath("E:\\VELK.001", host), FailureCode::none);
    EXPECT_EQ(host, other.path() + "/Velk.001");
}

TEST_F(PosixFileSystemTest, ReplacementKeepsModeAndOwnerAndLeavesNoTemporary) {
    ASSERT_EQ(chmod(dir.pathOf("msg/bb1234.msg").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    // Only root may give a file to another user, so ownership is checked just in that case. The
    // mode is checked for everyone.
    if (root) {
        ASSERT_EQ(chown(dir.pathOf("msg/bb1234.msg").c_str(), 4321, 8765), 0);
    }
    EXPECT_EQ(replaceWith("C:\\MSG\\BB1234.MSG", "new body"), FailureCode::none);
    EXPECT_EQ(dir.read("msg/bb1234.msg"), "new body");
    EXPECT_EQ(entriesOf("msg"), std::vector<std::string>{"bb1234.msg"});
    struct stat info {};
    ASSERT_EQ(stat(dir.pathOf("msg/bb1234.msg").c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 8765u);
    }
}

TEST_F(PosixFileSystemTest, ReplacementOfANewFileIsSpelledAsGiven) {
    EXPECT_EQ(replaceWith("C:\\SUB\\VELK.002", "LAST_MSG=5\r\n"), FailureCode::none);
    EXPECT_EQ(entriesOf("sub"), std::vector<std::string>{"VELK.002"});
    EXPECT_EQ(dir.read("sub/VELK.002"), "LAST_MSG=5\r\n");
}

TEST_F(PosixFileSystemTest, AbandonedOrUnfinishedReplacementLeavesTheTarget) {
    FileHandle temp;
    // Writes go to a separate file behind temp. The target keeps its old bytes until
    // commitReplace, which is why giving up needs no undoing.
    ASSERT_EQ(files.beginReplace("C:\\PLAIN.TXT", temp), FailureCode::none);
    ASSERT_EQ(files.writeAt(temp, 0, "half", 4), FailureCode::none);
    files.abandonReplace(temp);
    EXPECT_FALSE(temp.isOpen());
    EXPECT_EQ(dir.read("plain.txt"), "plain.txt");
    const std::vector<std::string> before = entriesOf();

    // A replacement never committed (a run killed in the middle) leaves its own file,
    // and the next replacement is made under another name.
    ASSERT_EQ(files.beginReplace("C:\\PLAIN.TXT", temp), FailureCode::none);
    ASSERT_EQ(files.writeAt(temp, 0, "stale temporary", 15), FailureCode::none);
    // The name is read before the reset, since the handle lets go of its file there.
    const std::string unfinished = fs::path(temp.hostPath()).filename().string();
    // Closes the file without commitReplace or abandonReplace, so it stays on disk as it would
    // after a killed run.
    temp.reset();
    EXPECT_EQ(dir.read("plain.txt"), "plain.txt");
    EXPECT_EQ(replaceWith("C:\\PLAIN.TXT", "whole"), FailureCode::none);
    EXPECT_EQ(dir.read("plain.txt"), "whole");
    std::vector<std::string> expected = before;
    // Put at the front because entriesOf sorts: the temporary's name must sort before "Mixed" for
    // the lists to be equal.
    expected.insert(expected.begin(), unfinished);
    EXPECT_EQ(entriesOf(), expected);
}

TEST_F(PosixFileSystemTest, ReplacementGoesThroughASymbolicLink) {
    dir.write("real/target.txt", "old");
    ASSERT_EQ(symlink("real/target.txt", dir.pathOf("link.txt").c_str()), 0);
    // Renaming a new file onto link.txt itself would replace the link with a plain file and leave
    // target.txt old. The link must be followed first and its target replaced.
    EXPECT_EQ(replaceWith("C:\\LINK.TXT", "through the link"), FailureCode::none);
    EXPECT_TRUE(fs::is_symlink(dir.pathOf("link.txt")));
    EXPECT_EQ(dir.read("real/target.txt"), "through the link");
    EXPECT_EQ(entriesOf("real"), std::vector<std::string>{"target.txt"});
}

// A body is opened and read, then replaced: the open tells the replacement its target,
// through a symbolic link as well as not.
TEST_F(PosixFileSystemTest, ReplacementOfAFileJustOpenedFindsTheSameTarget) {
    dir.write("real/target.txt", "old");
    ASSERT_EQ(symlink("real/target.txt", dir.pathOf("link.txt").c_str()), 0);
    for (const char* dosPath : {"C:\\LINK.TXT", "C:\\PLAIN.TXT", "C:\\MIXED\\BB77.MSG"}) {
        FileHandle body;
        bool found = false;
        ASSERT_EQ(files.openPlainFileIfThere(dosPath, body, found), FailureCode::none);
        // Whether the file was there is reported apart from the failure code, so a code of none is
        // not enough and both are checked.
        ASSERT_TRUE(found) << dosPath;
        ASSERT_EQ(files.close(body), FailureCode::none);
        EXPECT_EQ(replaceWith(dosPath, "new"), FailureCode::none) << dosPath;
        EXPECT_EQ(readWhole(dosPath), "new") << dosPath;
    }
    EXPECT_TRUE(fs::is_symlink(dir.pathOf("link.txt")));
    EXPECT_EQ(dir.read("real/target.txt"), "new");
    EXPECT_EQ(entriesOf("Mixed"), std::vector<std::string>{"Bb77.Msg"});
    EXPECT_EQ(entriesOf("real"), std::vector<std::string>{"target.txt"});
}

TEST_F(PosixFileSystemTest, ReplacementFailures) {
    FileHandle temp;
    EXPECT_EQ(files.beginReplace("C:\\SUB", temp), FailureCode::pathFileAccessError);
    EXPECT_EQ(files.beginReplace("C:\\NODIR\\X.TXT", temp), FailureCode::pathNotFound);
    EXPECT_EQ(files.beginReplace("", temp), FailureCode::badFileNameOrNumber);
    EXPECT_EQ(files.commitReplace(temp, "C:\\PLAIN.TXT"),
              FailureCode::badFileNameOrNumber);  // nothing begun
    ASSERT_EQ(files.beginReplace("C:\\PLAIN.TXT", temp), FailureCode::none);
    fs::remove(dir.pathOf("plain.txt"));
    dir.makeDir("plain.txt");  // the target turned into a directory meanwhile: left to it
    Placement placement = Placement::placed;
    EXPECT_EQ(files.placeReplacement(temp, "C:\\PLAIN.TXT", placement), FailureCode::none);
    EXPECT_EQ(placement, Placement::targetReplaced);
    EXPECT_FALSE(temp.isOpen());
    EXPECT_EQ(entriesOf(),
              (std::vector<std::string>{"Mixed", "UPPER.TXT", "longdirectoryname",
                                        "messages.dat.old", "msg", "plain.txt", "sub"}));
}

// A loop-mounted ext4 whose inodes are too small for more than whole seconds (as cards
// made for 32-bit boards often are): a file written within the second it was opened in
// keeps its change time. Mounted only by root, where mkfs.ext4 is there.
class WholeSecondTimesMount {
public:
    explicit WholeSecondTimesMount(const TempDir& root) : dir_(root.pathOf("mounted")) {
        root.makeDir("mounted");
        const std::string image = root.pathOf("ext4.img");
        const std::string commands = "truncate -s 16M '" + image + "' && mkfs.ext4 -q -F -I 128 '" +
                                     image + "' >/dev/null 2>&1 && mount -o loop '" + image +
                                     "' '" + dir_ + "' 2>/dev/null";
        mounted_ = ::geteuid() == 0 && std::system(commands.c_str()) == 0;
    }
    ~WholeSecondTimesMount() {
        if (mounted_) {
            ::umount2(dir_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

// A body written in place since it was opened (the BBS appended to it, or cut it short)
// is left to its writer, and the replacement goes, also where the write leaves the file's
// change time as it was.
TEST(ReplacementOfAFileWrittenSinceItWasOpened, IsLeftToItsWriter) {
    TempDir root;
    WholeSecondTimesMount coarse(root);
    if (!coarse.mounted()) {
        GTEST_LOG_(INFO) << "no ext4 of whole-second times can be mounted here; disk only";
    }
    const struct {
        const char* what;
        std::function<void(int fd)> write;
        std::string left;
    } writes[] = {
        {"appended", [](int fd) { ASSERT_EQ(::write(fd, "more\r\n", 6), 6); },
         "R:old\r\nbody\r\nmore\r\n"},
        {"cut short", [](int fd) { ASSERT_EQ(::ftruncate(fd, 7), 0); }, "R:old\r\n"},
    };
    for (const std::string& where : {root.pathOf("disk"), coarse.dir()}) {
        if (where == coarse.dir() && !coarse.mounted()) {
            continue;
        }
        for (const auto& w : writes) {
            SCOPED_TRACE(where + ": " + w.what);
            const std::string body = where + "/bb1.msg";
            fs::create_directories(where);
            { std::ofstream(body, std::ios::binary | std::ios::trunc) << "R:old\r\nbody\r\n"; }
            PosixFileSystem files(DriveMap{{{'C', where}}});
            FileHandle opened;
            bool found = false;
            ASSERT_EQ(files.openPlainFileIfThere("C:\\BB1.MSG", opened, found), FailureCode::none);
            ASSERT_TRUE(found);
            ASSERT_EQ(files.close(opened), FailureCode::none);
            const int fd = ::open(body.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            w.write(fd);
            ::close(fd);
            FileHandle temp;
            ASSERT_EQ(files.beginReplace("C:\\BB1.MSG", temp), FailureCode::none);
            ASSERT_EQ(files.writeAt(temp, 0, "body\r\n", 6), FailureCode::none);
            Placement placement = Placement::placed;
            ASSERT_EQ(files.placeReplacement(temp, "C:\\BB1.MSG", placement), FailureCode::none);
            EXPECT_EQ(placement, Placement::targetReplaced);
            std::ifstream in(body, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), w.left);
            EXPECT_EQ(std::distance(fs::directory_iterator(where), fs::directory_iterator{}),
                      where == coarse.dir() ? 2 : 1);  // lost+found beside it
        }
    }
}

// The old file of a replacement stays open until its rename and is closed after it on a
// flush thread; one given up is closed at once. None is left open when the file system
// goes.
TEST(OldFileDescriptors, AllClosedWhetherReplacedOrGivenUp) {
    const auto openDescriptors = [] {
        // Listing the directory takes a descriptor of its own, which is counted too. It is there
        // in both counts, so it cancels out when they are compared.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    TempDir dir;
    for (int i = 0; i < 20; ++i) {
        dir.write("msg/bb" + std::to_string(i) + ".msg", "R:old\r\nbody\r\n");
    }
    const auto before = openDescriptors();
    {
        // Lives in an inner block so that its destructor has run before the descriptors are
        // counted again. Counting inside the block could still see old files waiting to be closed.
        PosixFileSystem files(DriveMap{{{'C', dir.path()}}});
        for (int i = 0; i < 20; ++i) {
            const std::string dosPath = "C:\\MSG\\BB" + std::to_string(i) + ".MSG";
            FileHandle body;
            bool found = false;
            ASSERT_EQ(files.openPlainFileIfThere(dosPath, body, found), FailureCode::none);
            ASSERT_EQ(files.close(body), FailureCode::none);
            FileHandle temp;
            ASSERT_EQ(files.beginReplace(dosPath, temp), FailureCode::none);
            ASSERT_EQ(files.writeAt(temp, 0, "body\r\n", 6), FailureCode::none);
            // Gives up every fourth: 3, 7, 11, 15 and 19. The other fifteen are committed, so bb2
            // ends with the new body and bb3 keeps the old one.
            if (i % 4 == 3) {
                files.abandonReplace(temp);
            } else {
                ASSERT_EQ(files.commitReplace(temp, dosPath), FailureCode::none);
            }
        }
        ASSERT_EQ(files.syncDirectories(), FailureCode::none);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(dir.read("msg/bb2.msg"), "body\r\n");
    EXPECT_EQ(dir.read("msg/bb3.msg"), "R:old\r\nbody\r\n");
}

// A handle holds what its file system keeps of the file, and lets go of it (closing the
// host file) when it is reset, moved over or goes out of scope.
TEST(FileHandleTest, ClosesWhatItHolds) {
    // F_GETFD changes nothing and fails on a number that is not open, so it can ask about a
    // descriptor the handle has already closed.
    const auto isOpenDescriptor = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    {
        FileHandle a;
        a.reset(std::make_unique<HostFile>(first, "/dev/null"));
        FileHandle b;
        b.reset(std::make_unique<HostFile>(second, "/dev/null"));
        EXPECT_EQ(descriptorOf(a), first);
        a = std::move(b);  // first is closed, a now holds second
        // Valid because nothing is opened in between: the host gives out the lowest free number,
        // so a new open could take first again and make it look still open.
        EXPECT_FALSE(isOpenDescriptor(first));
        EXPECT_EQ(descriptorOf(a), second);
        EXPECT_FALSE(b.isOpen());
        EXPECT_EQ(descriptorOf(b), -1);
        // c now owns second and both a and b are empty, so leaving the block closes it once,
        // through c.
        FileHandle c(std::move(a));
        EXPECT_EQ(c.hostPath(), "/dev/null");
        EXPECT_TRUE(isOpenDescriptor(second));
    }
    EXPECT_FALSE(isOpenDescriptor(second));
}

TEST(DriveMapTest, AcceptsOnlyLetterColonEqualsDirectory) {
    // The letter is stored as a capital, so "d:=rel/dir" maps D, while the directory is kept as
    // written, relative or not. Exactly one letter must come before ":=" and something must follow
    // it.
    static const struct {
        const char* option;
        bool accepted;
        char letter;
        const char* directory;
    } cases[] = {
        {"C:=/srv/bbs", true, 'C', "/srv/bbs"},
        {"d:=rel/dir", true, 'D', "rel/dir"},
        {"C:=", false, 0, ""},
        {"C=/x", false, 0, ""},
        {"1:=/x", false, 0, ""},
        {"CC:=/x", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        // A new map for each row, so that the exact comparison sees one entry and a refused option
        // can be shown to have added nothing.
        DriveMap map;
        EXPECT_EQ(addDriveMapping(c.option, map), c.accepted) << c.option;
        if (c.accepted) {
            EXPECT_EQ(map.directories, (std::map<char, std::string>{{c.letter, c.directory}}));
        } else {
            EXPECT_TRUE(map.directories.empty()) << c.option;
        }
    }
}

}  // namespace
}  // namespace velkor
