// The run on the host, as the program wires it: one run per base at a time, a second run
// finding the lock held and giving up with status 75 before it touches anything, or
// waiting with --wait; previews share the lock; a stop signal ends a run with 128 + its
// number. The lock and the signals are reached in this process through the wiring; only
// the runs that must be processes of their own (runs side by side, a signal sent to a
// process) start the built program.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/in_process.hpp"
#include "harness/other_run.hpp"
#include "harness/safety_base.hpp"
#include "harness/sample_fixture.hpp"
#include "run/command_line.hpp"
#include "run/host_run.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

// A lock held by another process, as a run started beside this one holds it.
class OtherProcessRun {
public:
    OtherProcessRun(const std::string& path, int operation) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const char taken = fd >= 0 && ::flock(fd, operation) == 0 ? 'y' : 'n';
            if (::write(ready[1], &taken, 1) != 1) {
                ::_exit(1);
            }
            while (true) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char taken = 'n';
        EXPECT_EQ(::read(ready[0], &taken, 1), 1);
        EXPECT_EQ(taken, 'y') << path;
        ::close(ready[0]);
    }
    OtherProcessRun(const OtherProcessRun&) = delete;
    OtherProcessRun& operator=(const OtherProcessRun&) = delete;
    ~OtherProcessRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The program started in the background, its standard output and error in files.
class BackgroundRun {
public:
    BackgroundRun(const std::string& dir, const std::vector<std::string>& arguments)
        : output_(std::make_unique<TempDir>()) {
        const std::vector<std::string> words = underEmulator(VELKOR_BINARY, arguments);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) {
                ::_exit(126);
            }
            const int out = ::open(output_->pathOf("out").c_str(), O_WRONLY | O_CREAT, 0600);
            const int err = ::open(output_->pathOf("err").c_str(), O_WRONLY | O_CREAT, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> argv;
            for (const std::string& word : words) {
                argv.push_back(const_cast<char*>(word.c_str()));
            }
            argv.push_back(nullptr);
            ::execvp(argv.front(), argv.data());
            ::_exit(127);
        }
    }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    ~BackgroundRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    ProgramResult wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        ProgramResult result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = output_->read("out");
        result.err = output_->read("err");
        return result;
    }

private:
    std::unique_ptr<TempDir> output_;
    pid_t pid_ = -1;
};

using OneRunAtATime = SampleBaseInProcess;
using SignalThroughTheWiring = SampleBaseInProcess;

// The refusal names the directory by its absolute path and the processes that hold the
// lock, as the kernel's list of locks shows them: this test's, and a second preview's.
TEST_F(OneRunAtATime, SecondRunGivesUpAndTouchesNothing) {
    const std::string self = std::to_string(::getpid());
    const std::string heldDirectory = "velkor: the directory it runs in, " +
                                      fs::canonical(dir.path()).string() +
                                      ", is held by another run of velkor (process " + self + ")\n";
    const std::string heldIndex =
        "velkor: the message index MAIL\\MESSAGES.IDX (MAIL/MESSAGES.IDX) is held by another run "
        "of velkor (process " +
        self + ")\n";
    const struct {
        const char* what;
        std::string locked;
        int operation;
        std::vector<std::string> arguments;
        std::string err;
        bool secondPreview = false;
    } cases[] = {
        {"a run in this directory", ".velkor-lock", LOCK_EX, {"h", "l"}, heldDirectory},
        {"a run from another directory over this index",
         "MAIL/.velkor-lock",
         LOCK_EX,
         {"h"},
         heldIndex},
        {"a wait that runs out", ".velkor-lock", LOCK_EX, {"--wait=0.3", "h"}, heldDirectory},
        {"a preview while a run goes on",
         ".velkor-lock",
         LOCK_EX,
         {"--dry-run", "h"},
         heldDirectory},
        {"a run while a preview goes on", ".velkor-lock", LOCK_SH, {"h"}, heldDirectory},
        {"a run while two previews go on", ".velkor-lock", LOCK_SH, {"h"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OtherRun other(dir.pathOf(c.locked), c.operation);
        std::unique_ptr<OtherProcessRun> second;
        std::string err = c.err;
        if (c.secondPreview) {
            second = std::make_unique<OtherProcessRun>(dir.pathOf(c.locked), c.operation);
            const pid_t low = std::min(::getpid(), second->pid());
            const pid_t high = std::max(::getpid(), second->pid());
            err = "velkor: the directory it runs in, " + fs::canonical(dir.path()).string() +
                  ", is held by other runs of velkor (processes " + std::to_string(low) + " and " +
                  std::to_string(high) + ")\n";
        }
        const ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.status, 75);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        std::map<std::string, std::string> withLock = before;
        withLock[c.locked] = "";
        EXPECT_EQ(treeOf(dir.path()), withLock);
        fs::remove(dir.pathOf(c.locked));
    }
}

// A drive mapped to no directory is a mistyped option: status 2 before anything is read.
TEST(HostOptionsOnTheDisk, ADriveOfNoDirectoryIsRefused) {
    TempDir dir;
    makeSampleBase(dir);
    dir.write("NOTADIR", "");
    const std::map<std::string, std::string> before = treeOf(dir.path());
    for (const std::string& missing : {std::string("/nonexistent"), dir.pathOf("NOTADIR")}) {
        const ProgramResult result = runInProcess(dir.path(), {"--drive", "C:=" + missing, "h"});
        EXPECT_EQ(result.status, 2);
        const std::string cause = missing == "/nonexistent" ? " (No such file or directory)" : "";
        EXPECT_EQ(result.err, "velkor: --drive C:=" + missing + ": " + missing +
                                  " is not a directory" + cause + "; try 'velkor --help'\n");
        EXPECT_EQ(treeOf(dir.path()), before);
    }
}

// Piped, the built program's transcript is text only: no bell for the failure it handles,
// so that its standard error line, written beside it, begins a line of its own.
TEST(HostOptionsOnTheDisk, APipedTranscriptHasNoBell) {
    TempDir dir;
    makeSampleBase(dir);
    const ProgramResult result = runProgram(dir.path(), VELKOR_BINARY, {"h", "/001/009/"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("Couldn't find Config.file VELKOR\\VELK.009"), std::string::npos);
    EXPECT_EQ(result.out.find('\a'), std::string::npos) << result.out;
    EXPECT_EQ(result.err.rfind("velkor: ", 0), 0u) << result.err;
}

// A value of PARMS.BB with a terminal's commands in it (clear the screen, ring the bell)
// reaches standard error as text, whatever standard error is.
TEST(HostOptionsOnTheDisk, ControlBytesReachStandardErrorAsText) {
    TempDir dir;
    makeSampleBase(dir);
    dir.write("PARMS.BB",
              ";VELKOR_DIR = VELKOR\\\r\nMSG_FILE = MAIL\\MESSAGES.IDX\r\nMSG_DIR = "
              "MAIL\x1b[2J\x07\\\r\nBB_SIGN = N6\r\nBB_HIER_ADDR = #X\r\n");
    const ProgramResult result = runProgram(dir.path(), VELKOR_BINARY, {"h"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "velkor: VELKOR\\VELK.001: the body directory MAIL\\x1b[2J\\x07\\ (host path "
              "MAIL\\x1b[2J\\x07) does not exist; 17 selected messages had no body file (check "
              "MSG_DIR in PARMS.BB); VELKOR\\VELK.001 not rewritten, its messages are looked at "
              "again next run\n");
}

// The built program beside a lock that this test's process holds: the holder is named
// as what it is, a process of another program, and a wait for it ends when its time is up.
TEST(HostOptionsOnTheDisk, AHolderOfTheLockIsNamedTruthfully) {
    TempDir dir;
    makeSampleBase(dir);
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    OtherRun holder(dir.pathOf(".velkor-lock"), LOCK_EX);
    const std::map<std::string, std::string> before = treeOf(dir.path());
    for (const char* wait : {"--wait=0.3", "--no-lock"}) {
        SCOPED_TRACE(wait);
        const ProgramResult result = runProgram(dir.path(), VELKOR_BINARY, {wait, "--dry-run"});
        if (std::string(wait) == "--no-lock") {
            EXPECT_EQ(result.status, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.status, 75);
        if (crossBuild) {
            continue;  // under the emulator both processes run the emulator's program
        }
        EXPECT_EQ(result.err, "velkor: the directory it runs in, " +
                                  fs::canonical(dir.path()).string() + ", is held by process " +
                                  std::to_string(::getpid()) + " (" + name + ", user " +
                                  user->pw_name + "), which is not a run of velkor\n");
    }
    EXPECT_EQ(treeOf(dir.path()), before);
}

TEST_F(OneRunAtATime, PreviewsShareTheLock) {
    OtherRun preview(dir.pathOf(".velkor-lock"), LOCK_SH);
    const ProgramResult result = run({"--dry-run", "h"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Velkor would remove"), std::string::npos);
    std::map<std::string, std::string> withLock = before;
    withLock[".velkor-lock"] = "";
    EXPECT_EQ(treeOf(dir.path()), withLock);
}

// A stop signal taken by the run's own watcher before the first configuration: the run
// ends with 128 + its number at once, says so, and leaves the base as it was but for its
// journal and the report's opening lines.
TEST_F(SignalThroughTheWiring, EndsTheRunWithItsStatus) {
    const ProgramResult result = inProcess(dir.path(), [] {
        const CommandLine line = parseCommandLine({"h", "l"});
        HostRun host(line);
        ::kill(::getpid(), SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (host.signals.stop() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return host.run(line);
    });
    EXPECT_EQ(result.status, 143);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "velkor: stopped by signal 15 (SIGTERM)\n");
    std::map<std::string, std::string> stopped = before;
    stopped[".velkor-journal"] = "VELKOR JOURNAL 4\n";
    stopped["VELK.OUT"] = "SP N6BBSX < N6BBSX\r\nVelkor report >\r\n\r\n";
    EXPECT_EQ(treeOf(dir.path()), stopped);
}

// Two runs started together with --wait both finish, one after the other, and leave
// what two runs one after another leave.
TEST_F(OneRunAtATime, WaitingRunsFinishOneAfterTheOther) {
    TempDir sequential;
    makeSampleBase(sequential);
    const std::vector<std::string> tail = {"h", "l", "/001/002/"};
    ASSERT_EQ(runProgram(sequential.path(), VELKOR_BINARY, tail).status, 0);
    ASSERT_EQ(runProgram(sequential.path(), VELKOR_BINARY, tail).status, 0);

    std::vector<std::string> waiting = {"--wait"};
    waiting.insert(waiting.end(), tail.begin(), tail.end());
    BackgroundRun first(dir.path(), waiting);
    BackgroundRun second(dir.path(), waiting);
    EXPECT_EQ(first.wait().status, 0);
    EXPECT_EQ(second.wait().status, 0);
    // The strip-count lines and the entries carry the minute the runs made them in.
    EXPECT_EQ(withRunTimesMasked(treeOf(dir.path())),
              withRunTimesMasked(treeOf(sequential.path())));
}

// SIGTERM, as systemd stops a unit: the run ends after the message in hand with status
// 143, leaves nothing but its journal, and the next run ends as an uninterrupted run.
TEST(StopSignal, SigtermStopsARealRunAfterTheMessageInHand) {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 800; ++i) {
        base.messages.push_back(
            {.number = 1000 + i, .body = routingStack(2 + i % 4) + bulletinText});
    }
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
        "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
    TempDir uninterrupted;
    base.writeTo(uninterrupted);
    ASSERT_EQ(runProgram(uninterrupted.path(), VELKOR_BINARY, {}).status, 0);

    TempDir dir;
    base.writeTo(dir);
    const BaseState start = readState(dir, base);
    BackgroundRun running(dir.path(), {});
    // Stopped once the scan has rewritten a body (the report holds an entry).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto reportLength = [&] {
        std::error_code missing;
        const auto size = fs::file_size(dir.pathOf("VELK.OUT"), missing);
        return missing ? 0 : size;
    };
    while (reportLength() < 100 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(running.pid(), SIGTERM);
    const ProgramResult stopped = running.wait();
    if (stopped.status == 0) {
        GTEST_SKIP() << "the run ended before the signal came";
    }
    EXPECT_EQ(stopped.status, 143);
    EXPECT_EQ(stopped.err,
              "velkor: stopped by signal 15 (SIGTERM); VELK.001 not rewritten, its messages are "
              "looked at again next run\n");
    const BaseState now = readState(dir, base);
    EXPECT_EQ(now.files.at("VELK.001"), start.files.at("VELK.001"));
    EXPECT_TRUE(sizeMismatches(now, start, base).empty());
    EXPECT_EQ(leftoverReplacements(dir), std::vector<std::string>{".velkor-journal"});

    EXPECT_EQ(runProgram(dir.path(), VELKOR_BINARY, {}).status, 0);
    EXPECT_EQ(readState(dir, base), readState(uninterrupted, base));
    EXPECT_TRUE(leftoverReplacements(dir).empty());
}

}  // namespace
}  // namespace velkor::test
