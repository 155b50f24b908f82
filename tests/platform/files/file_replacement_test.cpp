// The replacement of a whole file: made under a name of the run's own, never over
// another file, given everything the old file carries before it takes its place, and
// refused when that cannot be done or the old file is write-protected.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/posix_file_system.hpp"
#include "platform/files/replacement_name.hpp"
#include "support/replace_file.hpp"
#include "support/temp_dir.hpp"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// An access list in the form the kernel keeps it (system.posix_acl_access): the owner
// may read and write, the owning group only read, group 4321 read and write, so the
// mask (and the group bits of the mode) say read and write.
std::string accessListBytes() {
    const auto put16 = [](std::string& out, unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&](std::string& out, std::uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    std::string bytes;
    put32(bytes, 2);  // version
    const struct {
        unsigned tag, perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x04, 4, 0xFFFFFFFF},
                   {0x08, 6, 4321},
                   {0x10, 6, 0xFFFFFFFF},
                   {0x20, 4, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        put16(bytes, e.tag);
        put16(bytes, e.perm);
        put32(bytes, e.id);
    }
    return bytes;
}

std::string attribute(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0) {
        return "(none)";
    }
    value.resize(static_cast<std::size_t>(got));
    return value;
}

struct Carried {
    unsigned mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string userAttribute;
    std::string accessList;
    bool operator==(const Carried&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Carried& c) {
        return out << "mode " << std::oct << c.mode << std::dec << ", owner " << c.owner
                   << ", group " << c.group << ", user.bbs.note " << c.userAttribute
                   << ", access list of " << c.accessList.size() << " bytes";
    }
};

Carried carriedBy(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_mode & 07777, info.st_uid, info.st_gid, attribute(path, "user.bbs.note"),
            attribute(path, "system.posix_acl_access")};
}

class FileReplacementTest : public ::testing::Test {
protected:
    FileReplacementTest() : files(DriveMap{{{'C', dir.path()}}}) {
        dir.write("msg/bb101.msg", "R:old\r\nbody\r\n");
    }

    FsResult replaceWith(std::string_view dosPath, std::string_view bytes) {
        return test::replaceWith(files, dosPath, bytes);
    }

    std::vector<std::string> entriesOf(std::string_view subdir) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.pathOf(subdir))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    PosixFileSystem files;
    const std::string body = dir.pathOf("msg/bb101.msg");
};

// Names in mixed case are found through the directory's listing, read once: the run's own
// replacements (a new file, then its rename over the body, or its removal) keep the
// listing current and do not make the directory be read again.
TEST_F(FileReplacementTest, TheRunsOwnReplacementsKeepTheListing) {
    for (int n = 1; n <= 4; ++n) {
        dir.write("msg/Bb" + std::to_string(n) + ".Msg", "R:a\r\nR:b\r\nbody\r\n");
    }
    // Dated an hour back, so that the run's first change dates it anew, as a change made a
    // clock tick after the directory was read does.
    const timespec hourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.pathOf("msg").c_str(), times, 0), 0);
    EXPECT_EQ(files.plainFileName("C:\\MSG\\BB1.MSG"), "Bb1.Msg");
    ASSERT_EQ(files.directoryReads(), 1u);
    EXPECT_EQ(replaceWith("C:\\MSG\\BB1.MSG", "R:b\r\nbody\r\n"), FailureCode::none);
    FileHandle dropped;
    ASSERT_EQ(files.beginReplace("C:\\MSG\\BB2.MSG", dropped), FailureCode::none);
    EXPECT_EQ(files.plainFileName("C:\\MSG\\BB3.MSG"), "Bb3.Msg");  // while it waits
    files.abandonReplace(dropped);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(files.plainFileName("C:\\MSG\\BB" + std::to_string(n) + ".MSG"),
                  "Bb" + std::to_string(n) + ".Msg");
    }
    EXPECT_EQ(files.directoryReads(), 1u);
    EXPECT_EQ(dir.read("msg/Bb1.Msg"), "R:b\r\nbody\r\n");
}

// Each case sets something on the body; the replaced body must carry all of it.
TEST_F(FileReplacementTest, CarriesOwnerGroupModeAndEveryAttribute) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        bool needsRoot;
        std::function<bool(const std::string&)> set;  // false: the host cannot set it
    } cases[] = {
        {"mode 0604", false, [](const std::string& p) { return ::chmod(p.c_str(), 0604) == 0; }},
        {"set-group-id mode 02640", false,
         [](const std::string& p) { return ::chmod(p.c_str(), 02640) == 0; }},
        {"another owner and group", true,
         [](const std::string& p) { return ::chown(p.c_str(), 4321, 8765) == 0; }},
        {"another group only", true,
         [](const std::string& p) { return ::chown(p.c_str(), -1, 8765) == 0; }},
        {"a user attribute", false,
         [](const std::string& p) {
             return ::setxattr(p.c_str(), "user.bbs.note", "keep me", 7, 0) == 0;
         }},
        {"an access list", false,
         [](const std::string& p) {
             const std::string acl = accessListBytes();
             return ::setxattr(p.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) ==
                    0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("msg/bb101.msg", "R:old\r\nbody\r\n");
        ::chmod(body.c_str(), 0644);
        if ((c.needsRoot && !root) || !c.set(body)) {
            GTEST_LOG_(INFO) << "cannot set " << c.what << " here; case skipped";
            continue;
        }
        const Carried before = carriedBy(body);
        ASSERT_EQ(replaceWith("C:\\MSG\\BB101.MSG", "body\r\n"), FailureCode::none);
        EXPECT_EQ(dir.read("msg/bb101.msg"), "body\r\n");
        EXPECT_EQ(carriedBy(body), before);
        EXPECT_EQ(entriesOf("msg"), std::vector<std::string>{"bb101.msg"});
    }
}

// Bodies replaced in one batch: those in a directory whose new files get an access list
// from its default list lose it again, each of them; those beside them elsewhere keep
// the attributes they have and get none.
TEST_F(FileReplacementTest, BatchEndsEveryBodyWithWhatItHad) {
    const std::string acl = accessListBytes();
    dir.makeDir("listed");
    if (::setxattr(dir.pathOf("listed").c_str(), "system.posix_acl_default", acl.data(), acl.size(),
                   0) != 0) {
        GTEST_SKIP() << "no default access lists here";
    }
    const std::vector<std::string> names = {"listed/bb1.msg", "listed/bb2.msg", "msg/bb3.msg",
                                            "msg/bb4.msg", "msg/bb5.msg"};
    for (const std::string& name : names) {
        dir.write(name, "R:old\r\nbody\r\n");
        ::chmod(dir.pathOf(name).c_str(), 0644);  // made after the list: no list of its own
    }
    ASSERT_EQ(::setxattr(dir.pathOf("msg/bb4.msg").c_str(), "user.bbs.note", "keep me", 7, 0), 0);
    std::vector<Carried> before;
    std::vector<FileHandle> temps(names.size());
    std::vector<FileHandle*> batch;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ::removexattr(dir.pathOf(names[i]).c_str(), "system.posix_acl_access");
        before.push_back(carriedBy(dir.pathOf(names[i])));
        std::string dosPath = "C:\\" + names[i];
        std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
        ASSERT_EQ(files.beginReplace(dosPath, temps[i]), FailureCode::none);
        ASSERT_EQ(files.writeAt(temps[i], 0, "body\r\n", 6), FailureCode::none);
        batch.push_back(&temps[i]);
    }
    std::vector<FsResult> codes(names.size());
    files.flushReplacements(batch, codes);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(codes[i], FailureCode::none);
        EXPECT_EQ(files.commitReplace(temps[i], ""), FailureCode::none);
        EXPECT_EQ(dir.read(names[i]), "body\r\n");
        EXPECT_EQ(carriedBy(dir.pathOf(names[i])), before[i]);
    }
    EXPECT_EQ(before[0].accessList, "(none)");
    EXPECT_EQ(before[3].userAttribute, "keep me");
}

// A body directory the sysop moves away while a flushed replacement waits for its rename:
// the replacement is put in place, or removed, in the directory it was made in, the one
// the body came from, and a new directory at the old path gets nothing.
TEST_F(FileReplacementTest, ReplacementStaysInTheDirectoryItWasMadeIn) {
    dir.write("msg/bb102.msg", "R:old\r\nsecond\r\n");
    ASSERT_EQ(replaceWith("C:\\MSG\\BB101.MSG", "body\r\n"), FailureCode::none);
    FileHandle kept;
    FileHandle dropped;
    ASSERT_EQ(files.beginReplace("C:\\MSG\\BB102.MSG", kept), FailureCode::none);
    ASSERT_EQ(files.writeAt(kept, 0, "second\r\n", 8), FailureCode::none);
    ASSERT_EQ(files.beginReplace("C:\\MSG\\BB101.MSG", dropped), FailureCode::none);
    FileHandle* const batch[] = {&kept};
    FsResult flushed = FailureCode::pathNotFound;
    files.flushReplacements(batch, std::span<FsResult>(&flushed, 1));
    ASSERT_EQ(flushed, FailureCode::none);
    fs::rename(dir.pathOf("msg"), dir.pathOf("moved"));
    dir.makeDir("msg");
    EXPECT_EQ(files.commitReplace(kept, "C:\\MSG\\BB102.MSG"), FailureCode::none);
    files.abandonReplace(dropped);
    EXPECT_EQ(dir.read("moved/bb102.msg"), "second\r\n");
    EXPECT_EQ(entriesOf("moved"), (std::vector<std::string>{"bb101.msg", "bb102.msg"}));
    EXPECT_EQ(entriesOf("msg"), std::vector<std::string>{});
}

// DOS refuses to write a read-only file; so does the replacement, whoever runs it.
TEST_F(FileReplacementTest, WriteProtectedFileIsNotReplaced) {
    ASSERT_EQ(::chmod(body.c_str(), 0444), 0);
    const FsResult refused = replaceWith("C:\\MSG\\BB101.MSG", "body\r\n");
    EXPECT_EQ(refused, FailureCode::pathFileAccessError);
    EXPECT_NE(refused.detail.reason.find("write-protected"), std::string::npos);
    EXPECT_EQ(dir.read("msg/bb101.msg"), "R:old\r\nbody\r\n");
    EXPECT_EQ(entriesOf("msg"), std::vector<std::string>{"bb101.msg"});
}

// A run as a user who may write the body but cannot give a new file back to its owner
// leaves the body as it is and says why, naming the owner and the user to run as.
TEST_F(FileReplacementTest, NotReplacedWhenTheOwnerCannotBeGivenBack) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a file of another owner";
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.pathOf("msg").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(body.c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(90);
        }
        PosixFileSystem other(DriveMap{{{'C', dir.path()}}});
        FileHandle temp;
        if (other.beginReplace("C:\\MSG\\BB101.MSG", temp) != FailureCode::none) {
            ::_exit(91);
        }
        (void)other.writeAt(temp, 0, "body\r\n", 6);
        const FsResult code = other.commitReplace(temp, "C:\\MSG\\BB101.MSG");
        const bool named = code.detail.reason ==
                           "cannot give the replacement to its owner root:root: Operation not "
                           "permitted; run velkor as that user: sudo -u root velkor";
        ::_exit(code == FailureCode::pathFileAccessError && named ? 0 : 92);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.read("msg/bb101.msg"), "R:old\r\nbody\r\n");
    EXPECT_EQ(entriesOf("msg"), std::vector<std::string>{"bb101.msg"});
}

// The replacement's name is the run's own: a file that has it already is left alone,
// and so is a sysop's file or directory of the name older runs used.
TEST_F(FileReplacementTest, NeverWritesOverAnotherFile) {
    const std::string taken = replacementName(thisProcessAsMaker(), 1);
    dir.write("msg/" + taken, "someone else's");
    dir.write("msg/VELKOR.$$$", "the sysop's");
    dir.makeDir("msg/velkor.$$$");
    EXPECT_EQ(replaceWith("C:\\MSG\\BB101.MSG", "body\r\n"), FailureCode::none);
    EXPECT_EQ(dir.read("msg/bb101.msg"), "body\r\n");
    EXPECT_EQ(dir.read("msg/" + taken), "someone else's");
    EXPECT_EQ(dir.read("msg/VELKOR.$$$"), "the sysop's");
    EXPECT_EQ(entriesOf("msg"),
              (std::vector<std::string>{taken, "VELKOR.$$$", "bb101.msg", "velkor.$$$"}));
}

TEST(ReplacementNameTest, OnlyTheExactPatternIsTheRunsOwn) {
    EXPECT_EQ(replacementName(4711, 3), ".velkor-4711-3.new");
    static const struct {
        const char* name;
        bool own;
        pid_t process;
    } cases[] = {
        {".velkor-4711-3.new", true, 4711}, {".velkor-1-1.new", true, 1},
        {"VELKOR.$$$", false, 0},           {".velkor-4711-3.new~", false, 0},
        {".velkor-4711-3.NEW", false, 0},   {".Velkor-4711-3.new", false, 0},
        {".velkor-4711.new", false, 0},     {".velkor--3.new", false, 0},
        {".velkor-04711-3.new", false, 0},  {".velkor-4711-3x.new", false, 0},
        {".velkor-0-3.new", false, 0},      {".velkor-99999999999999999999-3.new", false, 0},
        {"velkor-4711-3.new", false, 0},
    };
    for (const auto& c : cases) {
        pid_t process = 0;
        EXPECT_EQ(isReplacementName(c.name, process), c.own) << c.name;
        EXPECT_EQ(process, c.process) << c.name;
    }
}

// A replacement's name says which process made it, when it started and in which boot; the
// names of the versions before say the number alone.
TEST(ReplacementNameTest, TheNameTellsTheProcessFromALaterOneOfItsNumber) {
    EXPECT_EQ(replacementName(ReplacementMaker{4711, 98765, "0a1b2c3d"}, 3),
              ".velkor-4711-98765-0a1b2c3d-3.new");
    EXPECT_EQ(replacementName(ReplacementMaker{4711, 0, ""}, 3), ".velkor-4711-3.new");
    static const struct {
        const char* name;
        bool own;
        ReplacementMaker maker;
    } cases[] = {
        {".velkor-4711-98765-0a1b2c3d-3.new", true, {4711, 98765, "0a1b2c3d"}},
        {".velkor-4711-3.new", true, {4711, 0, ""}},
        {".velkor-4711-98765-0a1b2c3-3.new", false, {}},
        {".velkor-4711-98765-0A1B2C3D-3.new", false, {}},
        {".velkor-4711-98765-0a1b2c3d.new", false, {}},
        {".velkor-4711-098765-0a1b2c3d-3.new", false, {}},
        {".velkor-4711-98765-0a1b2c3d-3-4.new", false, {}},
        {".velkor-4711-98765--3.new", false, {}},
    };
    for (const auto& c : cases) {
        ReplacementMaker maker;
        EXPECT_EQ(isReplacementName(c.name, maker), c.own) << c.name;
        EXPECT_EQ(maker, c.maker) << c.name;
    }
    const ReplacementMaker self = thisProcessAsMaker();
    EXPECT_EQ(self.process, ::getpid());
    EXPECT_GT(self.start, 0U);
    EXPECT_EQ(self.boot.size(), 8U);
}

// A killed run's replacement files go when the next run starts, unless the process that
// made them may still run: a number alive in a process that started at another time, or
// in another boot, is another process's.
TEST(LeftoverReplacementsTest, ANumberTakenAgainByAnotherProcessLeavesALeftover) {
    const ReplacementMaker self = thisProcessAsMaker();
    const ReplacementMaker parent{::getppid(), processStart(::getppid()), self.boot};
    const pid_t gone = 2147483646;
    ASSERT_GT(parent.start, 0U);
    const struct {
        const char* what;
        std::string name;
        bool kept;
    } cases[] = {
        {"the parent, as it is", replacementName(parent, 1), true},
        {"the parent's number, another start",
         replacementName(ReplacementMaker{parent.process, parent.start + 1, self.boot}, 2), false},
        {"the parent's number and start, another boot",
         replacementName(ReplacementMaker{parent.process, parent.start,
                                          self.boot == "00000000" ? "11111111" : "00000000"},
                         3),
         false},
        {"a number no process has", replacementName(ReplacementMaker{gone, 5, self.boot}, 4),
         false},
        // A run looks for leftovers before it makes a replacement of its own.
        {"this process's number and start", replacementName(self, 5), false},
        {"an earlier version's, its number alive", replacementName(parent.process, 6), true},
        {"an earlier version's, its number gone", replacementName(gone, 7), false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        dir.write(c.name, c.what);
    }
    PosixFileSystem disk;
    disk.removeLeftoverReplacements(dir.path());
    for (const auto& c : cases) {
        EXPECT_EQ(dir.exists(c.name), c.kept) << c.what;
    }
}

}  // namespace
}  // namespace velkor
