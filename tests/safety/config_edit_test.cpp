// The sysop edits the configuration file while a run scans with it (in the fault
// injector's hook: after its scan, just before the new file is begun, or just before the
// new file takes its place), on the disk and in memory. The sysop has the last word: the
// file keeps the sysop's bytes, a line on standard error names it, the exit status is 1,
// and the bodies are stripped as ever. A file that no one touched is written anew.
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/constants.hpp"
#include "harness/memory_run.hpp"
#include "harness/run_harness.hpp"
#include "harness/safety_base.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

const std::string configRead =
    "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\nSEARCH\r\n"
    "LOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
const std::string sysopsNote = "; raised by the sysop\r\n";
const std::string editedInPlace =
    "LAST_MSG = 0\r\nSTRIP_SIZE = 99\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\nSEARCH\r\n"
    "LOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
const std::string replacedByTheSysop = "LAST_MSG = 2\r\nSTRIP_SIZE = 999\r\n";

const std::string leftLine =
    "velkor: VELK.001 changed during the run and was left as it is: not rewritten, its "
    "messages are looked at again next run\n";

BaseLayout threeBodies() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int number = 1; number <= 3; ++number) {
        base.messages.push_back({.number = number, .body = routingStack(3) + bulletinText});
    }
    base.configs["VELK.001"] = configRead;
    return base;
}

std::string rewrittenConfig() {
    return std::string(
               "; Velkor configuration VELK.001\r\n\r\n"
               "; Last message checked by this file, reset to wherever you want to start\r\n"
               "last_msg =  3\r\n\r\n"
               "; Messages over this size will have all R: headers but originating stripped\r\n"
               "strip_size = 10\r\n\r\n"
               "; Left side of @ address, blank will accept all use trailing % for exact "
               "match\r\n"
               "left_addr =\r\n\r\n"
               "; Right side of @ address, blank will accept all use trailing % for exact "
               "match\r\n"
               "right_addr =\r\n\r\n"
               "search\r\n"
               "; Subject searches, up to 5, enclose in quotes exactly as wanted spaces etc.\r\n"
               "; If any of these are found it will strip MSG. Use \"*\" for all\r\n"
               "look_one = \"*\"\r\n\r\n"
               "; Strip these type messages use quotes as above ! B, T, P, A etc. \"*\" for "
               "all\r\n"
               "strip_type = \"b\"\r\n\r\n"
               "; Complete (Path)\\Filename.ext that contains a list of Callsigns that \r\n"
               "; will not be stripped, List calls one per line in this file max = 25 \r\n"
               "\r\n\r\n\r\n"
               "end_search\r\n\r\n"
               "; Velkor ") +
           std::string(versionText) + "\r\n";
}

// The disk keeps change times by the kernel's clock tick: an edit waits for the tick after
// the file's last change, or an edit in place at the same length could leave the change
// time the file had when it was read (as no sysop's editor is quick enough to).
void waitForTheTickAfterTheLastChange(const std::string& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    timespec now{};
    do {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < info.st_ctim.tv_sec ||
             (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec <= info.st_ctim.tv_nsec));
}

void replaceOnDisk(const TempDir& dir) {
    dir.write("VELK.new", replacedByTheSysop);
    fs::rename(dir.pathOf("VELK.new"), dir.pathOf("VELK.001"));
}

void appendOnDisk(const TempDir& dir) {
    std::ofstream(dir.pathOf("VELK.001"), std::ios::binary | std::ios::app) << sysopsNote;
}

void editInPlaceOnDisk(const TempDir& dir) {
    waitForTheTickAfterTheLastChange(dir.pathOf("VELK.001"));
    std::fstream file(dir.pathOf("VELK.001"), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(editedInPlace.find("99")));
    file << "99";
}

void replaceInMemory(MemoryFileSystem& files) {
    files.erase("VELK.001");
    files.write("VELK.001", replacedByTheSysop);
}

void appendInMemory(MemoryFileSystem& files) {
    files.bytesOf("VELK.001") += sysopsNote;
}

void editInPlaceInMemory(MemoryFileSystem& files) {
    files.bytesOf("VELK.001").replace(editedInPlace.find("99"), 2, "99");
}

struct Edit {
    const char* what;
    std::function<void(const TempDir&)> onDisk;
    std::function<void(MemoryFileSystem&)> inMemory;
    std::string sysops;  // what the sysop's file holds; empty when the sysop does nothing
};

const Edit edits[] = {
    {"nothing", [](const TempDir&) {}, [](MemoryFileSystem&) {}, ""},
    {"replaced by a new file", replaceOnDisk, replaceInMemory, replacedByTheSysop},
    {"appended to", appendOnDisk, appendInMemory, configRead + sysopsNote},
    {"edited in place at the same length", editInPlaceOnDisk, editInPlaceInMemory, editedInPlace},
};

// The moments of the edit: the operation on VELK.001 that it comes just before.
const FileOpKind moments[] = {FileOpKind::beginReplace, FileOpKind::commitReplace};

std::function<void(const FileOp&)> editBefore(FileOpKind moment, std::function<void()> edit) {
    return [moment, edit = std::move(edit), done = false](const FileOp& op) mutable {
        if (!done && op.kind == moment && op.path.ends_with("VELK.001")) {
            done = true;
            edit();
        }
    };
}

void expectTheSysopsWord(const Edit& edit, FileOpKind moment, const std::string& config,
                         const std::string& errors, int status, const std::string& strippedBody,
                         const std::string& where) {
    const std::string what = where + ": " + edit.what + " before " + std::string(kindName(moment));
    const bool edited = !edit.sysops.empty();
    EXPECT_EQ(config, edited ? edit.sysops : rewrittenConfig()) << what;
    EXPECT_EQ(errors, edited ? leftLine : "") << what;
    EXPECT_EQ(status, edited ? 1 : 0) << what;
    EXPECT_EQ(strippedBody, routingStack(1) + bulletinText) << what;
}

TEST(ConfigEdit, ASysopsEditDuringTheRunIsLeftAsTheSysopMadeItOnTheDisk) {
    for (const FileOpKind moment : moments) {
        for (const Edit& edit : edits) {
            TempDir dir;
            const BaseLayout base = threeBodies();
            base.writeTo(dir);
            FaultPlan plan{.beforeEach = editBefore(moment, [&] { edit.onDisk(dir); })};
            std::ostringstream errors;
            const RunOutcome outcome = runOutcomeIn(
                dir, {.arguments = {"/1/"}, .errors = &errors},
                [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, plan); });
            expectTheSysopsWord(edit, moment, dir.read("VELK.001"), errors.str(),
                                outcome.exitStatus, dir.read("msg/BB2.MSG"), "disk");
            EXPECT_TRUE(leftoverReplacements(dir).empty()) << edit.what;
        }
    }
}

TEST(ConfigEdit, ASysopsEditDuringTheRunIsLeftAsTheSysopMadeItInMemory) {
    for (const FileOpKind moment : moments) {
        for (const Edit& edit : edits) {
            const auto files = memoryHomeOn();
            const BaseLayout base = threeBodies();
            base.writeTo(*files);
            FaultPlan plan{.beforeEach = editBefore(moment, [&] { edit.inMemory(*files); })};
            std::ostringstream errors;
            const RunOutcome outcome = runInMemory(
                *files, {.arguments = {"/1/"}},
                [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, plan); },
                &errors);
            expectTheSysopsWord(edit, moment, files->read("VELK.001"), errors.str(),
                                outcome.exitStatus, files->read("msg/BB2.MSG"), "memory");
            EXPECT_TRUE(leftoverReplacements(*files).empty()) << edit.what;
        }
    }
}

}  // namespace
}  // namespace velkor::test
