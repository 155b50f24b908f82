// What a run meets only on the real disk, against the run as it is elsewhere:
// - the process's limit of open files: a batch holds two descriptors per body until it is
//   put in place (the replacement and the old file), and under a low limit, as a Pi often
//   has, a large --batch is cut to what the limit allows, and the run ends as one with the
//   default batch; and when the thread that closes a batch's old bodies falls behind, the
//   next batch waits for it rather than hold more descriptors than the limit allows;
// - files and directories dated after 2038, where a 32-bit time_t ends: a run over the
//   sample base with everything in it dated 1 January 2040 does what it does on the base
//   as made, byte for byte, both for real and as a preview;
// - the BBS writing from a thread of its own while the run goes on, the kernel ordering
//   the two programs' writes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/host_bbs.hpp"
#include "harness/run_harness.hpp"
#include "harness/sample_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

// The bodies and the index: what the run changes apart from the report and the log,
// whose lines give the time of the run.
std::map<std::string, std::string> bodiesAndIndex(const TempDir& dir) {
    std::map<std::string, std::string> kept;
    for (const auto& [name, bytes] : treeOf(dir.path())) {
        if (name.find("VELK.OUT") == std::string::npos && name.find(".LOG") == std::string::npos) {
            kept[name] = bytes;
        }
    }
    return kept;
}

TEST(DescriptorLimit, ALargeBatchFitsTheLimitOfOpenFiles) {
    if (crossBuild) {
        GTEST_SKIP() << "the emulator needs descriptors of its own";
    }
    TempDir plain;
    TempDir limited;
    makeSampleBase(plain);
    makeSampleBase(limited);
    const ProgramResult normal = runProgram(plain.path(), VELKOR_BINARY, {});
    // 17 bodies are stripped: 34 descriptors would be more than the 30 allowed.
    const ProgramResult cut = runHostProgram(
        limited.path(), "sh", {"-c", "ulimit -n 30 && exec \"$0\" --batch=4096", VELKOR_BINARY});
    EXPECT_EQ(normal.status, 0) << normal.err;
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.err, "");
    EXPECT_NE(cut.out.find(" 17 Files processed"), std::string::npos) << cut.out;
    EXPECT_TRUE(bodiesAndIndex(limited) == bodiesAndIndex(plain));
}

// A close that takes its time, as the last close of a large body renamed over does on a
// busy disk or slow flash.
int slowClose(int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return ::close(fd);
}

// 400 bulletins for VELK.001, each with routing lines to strip.
BaseLayout manyBulletins() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 400; ++i) {
        base.messages.push_back(
            {.number = 1000 + i, .body = routingStack(2 + i % 4) + bulletinText});
    }
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\nSEARCH\r\n"
        "LOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
    return base;
}

// The run in a child process whose limit of open files is limit.
RunOutcome runUnderLimit(const TempDir& dir, rlim_t limit, const RunSetup& setup) {
    const TempDir output;
    const pid_t child = ::fork();
    if (child == 0) {
        struct rlimit lowered {};
        ::getrlimit(RLIMIT_NOFILE, &lowered);
        lowered.rlim_cur = limit;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
            ::_exit(125);
        }
        const RunOutcome outcome = runOutcomeIn(dir, setup);
        output.write("transcript", outcome.transcript);
        ::_exit(outcome.exitStatus & 0xff);
    }
    int status = 0;
    const bool exited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status);
    return {output.read("transcript"), exited ? WEXITSTATUS(status) : -1};
}

// Under a limit of 256 a batch holds at most 96 bodies; their 96 old descriptors, still
// open on the slow closing thread while the next batch opens its own, would be more than
// the limit.
TEST(DescriptorLimit, TheNextBatchWaitsForTheClosingThreadToFallBehindNoFurther) {
    const BaseLayout base = manyBulletins();
    TempDir plain;
    TempDir limited;
    base.writeTo(plain);
    base.writeTo(limited);
    const std::vector<std::string> arguments = {"--batch=4096", "/1/"};
    const std::string expected = runIn(plain, {arguments});
    ASSERT_NE(expected.find(closingLineOf(400)), std::string::npos) << expected;
    const RunOutcome cut =
        runUnderLimit(limited, 256, {.arguments = arguments, .closeOldFiles = slowClose});
    EXPECT_EQ(cut.exitStatus, 0) << cut.transcript;
    EXPECT_EQ(cut.transcript, expected);
    EXPECT_TRUE(treeOf(limited.path()) == treeOf(plain.path()));
}

static_assert(sizeof(std::time_t) == 8, "a 64-bit time_t on every target");

// 2040-01-01 00:00:00 UTC.
constexpr std::time_t year2040 = 2208988800;

// Dates everything inside dir (not dir itself) to 2040.
void dateAfter2038(const TempDir& dir) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        paths.push_back(entry.path().string());
    }
    ASSERT_FALSE(paths.empty());
    const timespec times[2] = {{year2040, 0}, {year2040, 0}};
    for (const std::string& path : paths) {
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    struct stat info {};
    ASSERT_EQ(::stat(dir.pathOf("PARMS.BB").c_str(), &info), 0);
    ASSERT_EQ(info.st_mtim.tv_sec, year2040);
}

TEST(DatedAfter2038, ARunFindsAndStripsAsOnTheBaseAsMade) {
    for (const bool dryRun : {false, true}) {
        TempDir asMade;
        TempDir dated;
        makeSampleBase(asMade);
        makeSampleBase(dated);
        dateAfter2038(dated);
        const RunSetup setup{.arguments = {"h", "l", "/001/002/"}, .dryRun = dryRun};
        const std::string expected = runIn(asMade, setup);
        ASSERT_NE(expected.find(" Files processed "), std::string::npos) << expected;
        EXPECT_EQ(runIn(dated, setup), expected) << (dryRun ? "preview" : "run");
        EXPECT_EQ(treeOf(dated.path()), treeOf(asMade.path())) << (dryRun ? "preview" : "run");
    }
}

// The BBS in a thread of its own, as fast as it can, for as long as Velkor runs: on the
// disk, where the kernel orders the two programs' writes.
TEST(LiveBbs, WritesWhileARunGoesOn) {
    TempDir dir(memoryFileSystem);
    const BaseLayout base = liveBase();
    base.writeTo(dir);
    FilesOnDisk written(dir);
    HostBbs bbs(written, base);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < 3000 && !done; ++i) {
            bbs.step();
        }
    });
    const std::string transcript = runIn(dir, {liveArguments});
    done = true;
    writer.join();
    EXPECT_TRUE(transcript.find('\a') == std::string::npos) << transcript;
    EXPECT_EQ(bbs.problems(), "");
    EXPECT_TRUE(leftoverReplacements(dir).empty());
}

}  // namespace
}  // namespace velkor::test
