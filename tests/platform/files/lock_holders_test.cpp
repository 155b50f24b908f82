// Who holds a lock, as the kernel's list of locks shows it: only the holders of an flock
// on the very file, and on a file locked here, this process.
#include "platform/files/lock_holders.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/host_lock.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {
namespace {

// Feeds fixed lock-list text to flockHoldersIn, then checks flockHoldersOf against a lock this
// process takes and releases itself. The text cases need no kernel support, so they pin the
// parsing and matching by device and inode. The live case ties that to a real descriptor, and the
// last table covers how process ids are worded for a reader.
TEST(LockHolders, OnlyTheHoldersOfAnFlockOnTheFile) {
    // These must agree with the fe:01:247066 in the table: the device parts there are hexadecimal,
    // the inode decimal. The inodes 2470660 and 24706 differ by one digit at the end, so a match
    // on a mere prefix would fail.
    const dev_t device = makedev(0xfe, 0x01);
    const ino_t inode = 247066;
    const struct {
        const char* what;
        std::string locks;
        std::vector<pid_t> holders;
    } cases[] = {
        {"an exclusive holder", "1: FLOCK  ADVISORY  WRITE 14747 fe:01:247066 0 EOF\n", {14747}},
        {"shared holders, listed more than once",
         "1: FLOCK  ADVISORY  READ 300 fe:01:247066 0 EOF\n"
         "2: FLOCK  ADVISORY  READ 20 fe:01:247066 0 EOF\n"
         "3: FLOCK  ADVISORY  READ 300 fe:01:247066 0 EOF\n",
         {20, 300}},
        {"a waiter under its holder",
         "1: FLOCK  ADVISORY  WRITE 14747 fe:01:247066 0 EOF\n"
         "1: -> FLOCK  ADVISORY  WRITE 14800 fe:01:247066 0 EOF\n",
         {14747}},
        {"the BBS's record locks on the file",
         "1: POSIX  ADVISORY  WRITE 900 fe:01:247066 0 271\n"
         "2: OFDLCK ADVISORY  READ  -1 fe:01:247066 0 EOF\n",
         {}},
        {"a holder in another pid namespace",
         "1: FLOCK  ADVISORY  WRITE 0 fe:01:247066 0 EOF\n",
         {}},
        {"other files",
         "1: FLOCK  ADVISORY  WRITE 10 fe:01:2470660 0 EOF\n"
         "2: FLOCK  ADVISORY  WRITE 11 fe:00:247066 0 EOF\n"
         "3: FLOCK  ADVISORY  WRITE 12 fd:01:247066 0 EOF\n"
         "4: FLOCK  ADVISORY  WRITE 13 fe:01:24706 0 EOF\n",
         {}},
        {"no line end at the end, blank and torn lines",
         "\n1: FLOCK  ADVISORY\n2: FLOCK ADVISORY WRITE x fe:01:247066\n"
         "3: FLOCK  ADVISORY  WRITE 77 fe:01:247066 0 EOF",
         {77}},
        {"no locks at all", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Vectors compare in order, so pids must come back ascending and without repeats: 300, 20,
        // 300 gives {20, 300}.
        EXPECT_EQ(flockHoldersIn(c.locks, device, inode), c.holders);
    }
}

// The list gives major numbers beyond two digits in hexadecimal too.
TEST(LockHolders, ReadsWideDeviceNumbers) {
    // Here 103:1a is major 259, minor 26.
    EXPECT_EQ(
        flockHoldersIn("1: FLOCK  ADVISORY  WRITE 5 103:1a:9 0 EOF\n", makedev(0x103, 0x1a), 9),
        std::vector<pid_t>{5});
}

TEST(LockHolders, FindsThisProcessHoldingAFileItLocked) {
    if (::access("/proc/locks", R_OK) != 0) {
        GTEST_SKIP() << "no list of locks here";
    }
    TempDir dir;
    dir.write("MESSAGES.IDX", "");
    // Two separate opens, because an flock belongs to the open file description: asked holds
    // nothing itself and only names the file. LOCK_EX works on a read-only descriptor.
    const int held = ::open(dir.pathOf("MESSAGES.IDX").c_str(), O_RDONLY | O_CLOEXEC);
    const int asked = ::open(dir.pathOf("MESSAGES.IDX").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_GE(asked, 0);
    EXPECT_TRUE(flockHoldersOf(asked).empty());
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(flockHoldersOf(asked), std::vector<pid_t>{::getpid()});
    ::close(held);
    // Closing held, the only descriptor of its description, released the lock.
    EXPECT_TRUE(flockHoldersOf(asked).empty());
    ::close(asked);
}

TEST(LockHolders, ProcessesText) {
    const struct {
        std::vector<pid_t> processes;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{1234}, "process 1234"},
        {{12, 34}, "processes 12 and 34"},
        {{12, 34, 56}, "processes 12, 34 and 56"},
    };
    // An empty list must give empty text, with no "process" left standing alone.
    for (const auto& c : cases) {
        EXPECT_EQ(processesText(c.processes), c.text);
    }
}

}  // namespace
}  // namespace velkor::test

namespace velkor::test {
namespace {

// A run that is to wait for another's lock is told so once, with its holder, before it
// waits; one that takes the lock at once, or does not wait, is told nothing.
TEST(HostLockWait, TheWaitIsToldOnceWithTheHolder) {
    TempDir dir;
    const int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    HostLock other;
    std::string detail;
    const LockRequest exclusive{.mode = LockMode::exclusive};
    ASSERT_EQ(takeLockFile(dirFd, exclusive, other, detail), LockOutcome::taken) << detail;
    for (const bool wait : {true, false}) {
        std::vector<std::string> told;
        LockRequest request{
            .mode = LockMode::exclusive,
            .wait = wait,
            .waitSeconds = 0.2,
            .waiting = [&](const std::string& holders) { told.push_back(holders); }};
        HostLock lock;
        EXPECT_EQ(takeLockFile(dirFd, request, lock, detail), LockOutcome::heldByAnother);
        EXPECT_EQ(told, wait ? std::vector<std::string>{"process " + std::to_string(::getpid())}
                             : std::vector<std::string>{});
    }
    other = HostLock();
    std::vector<std::string> told;
    HostLock lock;
    const LockRequest free{.mode = LockMode::exclusive,
                           .wait = true,
                           .waitSeconds = 0.2,
                           .waiting = [&](const std::string& holders) { told.push_back(holders); }};
    EXPECT_EQ(takeLockFile(dirFd, free, lock, detail), LockOutcome::taken);
    EXPECT_TRUE(told.empty());
    ::close(dirFd);
}

// The run's lock file: made so that only the run's user can open it, held against a
// second taker, removed by its last holder; a name of another kind or owner in its place
// is refused and left as it is, never opened through.
TEST(LockFile, OnlyTheRunsUserCanOpenItAndNothingPlantedIsUsed) {
    TempDir dir;
    const int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    const std::string path = dir.pathOf(".velkor-lock");
    const LockRequest exclusive{};
    {
        HostLock first;
        std::string detail;
        ASSERT_EQ(takeLockFile(dirFd, exclusive, first, detail), LockOutcome::taken) << detail;
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        HostLock second;
        EXPECT_EQ(takeLockFile(dirFd, exclusive, second, detail), LockOutcome::heldByAnother);
        EXPECT_EQ(detail,
                  "held by another run of velkor (process " + std::to_string(::getpid()) + ")");
    }
    EXPECT_FALSE(dir.exists(".velkor-lock"));

    dir.write("target", "root's own\n");
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string detail;
    } planted[] = {
        {"a symbolic link",
         [&] { ASSERT_EQ(::symlink(dir.pathOf("target").c_str(), path.c_str()), 0); },
         "cannot make its lock file .velkor-lock: a symbolic link has its name"},
        {"a file others may open",
         [&] {
             dir.write(".velkor-lock", "");
             ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
         },
         "its lock file .velkor-lock is not this run's: other users may open it, or it has "
         "another name; remove it"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "its lock file .velkor-lock is not this run's: it is not a plain file; remove it"},
    };
    for (const auto& p : planted) {
        SCOPED_TRACE(p.what);
        p.plant();
        HostLock lock;
        std::string detail;
        EXPECT_EQ(takeLockFile(dirFd, exclusive, lock, detail), LockOutcome::cannotLock);
        EXPECT_EQ(detail, p.detail);
        EXPECT_EQ(dir.read("target"), "root's own\n");
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    ::close(dirFd);
}

}  // namespace
}  // namespace velkor::test
