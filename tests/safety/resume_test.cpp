// A run killed at any moment and run again ends as one run never killed ends, byte for
// byte: every body, the index, the configuration files, the report and the log. The
// rerun goes on where the killed run's journal says its scan had come, and never judges,
// strips or reports again a message the killed run put in place, on bases where doing
// so would change the result: a message that several sections and configurations
// select, stacks of more than 100 routing lines (each strip takes off 100 at most), the
// routing lines kept on top with (n), bodies with bare LF line ends, a body that fails
// the configuration, and a journal begun anew after every few batches.
//
// In memory, a kill is the state before an operation with everything written kept (as a
// kill leaves the disk): before every rename (of a body or a configuration file), every
// operation on a configuration file (its final rewrite among them), the first operation
// after each rewrite (between two configurations) and every seventh operation. On the
// disk, a child process runs the whole run and kills itself with SIGKILL before a sample
// of the same operations.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "harness/memory_run.hpp"
#include "harness/run_harness.hpp"
#include "harness/safety_base.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

using Tree = std::map<std::string, std::string>;

const std::string parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";

std::string configText(const std::vector<std::pair<std::string, std::string>>& sections) {
    std::string text = "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n";
    for (const auto& [type, subject] : sections) {
        text += "SEARCH\r\nLOOK_ONE = \"" + subject + "\"\r\nSTRIP_TYPE = \"" + type + "\"\r\n";
    }
    return text + "END_SEARCH\r\n";
}

std::string withBareLineFeeds(std::string text) {
    std::string bare;
    for (const char c : text) {
        if (c != '\r') {
            bare += c;
        }
    }
    return bare;
}

struct ResumeCase {
    std::string name;
    BaseLayout base;
    std::vector<std::string> arguments;
    std::size_t journalBytes = 0;
    std::string directoryBody;  // a body that is a directory: its configuration fails
};

// 36 messages: bulletins and private mail, "NEWS" in every third subject, stacks from 2
// to 6 routing lines and every fifth one of 150 or 250, which takes two or three strips.
BaseLayout mixedBase(bool bareLineFeeds) {
    BaseLayout base;
    base.parms = parms;
    for (int i = 0; i < 36; ++i) {
        const int hops = i % 5 == 2 ? (i % 2 == 0 ? 250 : 150) : 2 + i % 5;
        std::string body = routingStack(hops) + bulletinText;
        base.messages.push_back({.number = 500 + i,
                                 .type = i % 4 == 3 ? 'P' : 'B',
                                 .subject = (i % 3 == 0 ? "NEWS " : "NOTE ") + std::to_string(i),
                                 .body = bareLineFeeds ? withBareLineFeeds(body) : body});
    }
    base.configs["VELK.001"] = configText({{"B", "*"}, {"B", "NEWS"}, {"P", "*"}});
    base.configs["VELK.002"] = configText({{"B", "NEWS"}, {"B", "*"}});
    return base;
}

std::vector<ResumeCase> cases() {
    const std::vector<std::string> twoConfigs = {"--batch=3", "l", "/1/2/"};
    std::vector<ResumeCase> table;
    table.push_back(
        {"several sections and configurations, long stacks", mixedBase(false), twoConfigs, 0, ""});
    table.push_back({"the same with the count line and (2)",
                     mixedBase(false),
                     {"--batch=4", "h", "l", "(2)", "/1/2/"},
                     0,
                     ""});
    table.push_back({"bare LF bodies", mixedBase(true), twoConfigs, 0, ""});
    table.push_back(
        {"a body that fails its configuration", mixedBase(false), twoConfigs, 0, "msg/BB517.MSG"});
    table.push_back(
        {"a journal begun anew every few batches", mixedBase(false), twoConfigs, 900, ""});
    return table;
}

std::unique_ptr<MemoryFileSystem> baseInMemory(const ResumeCase& c) {
    std::unique_ptr<MemoryFileSystem> files = memoryHomeOn();
    c.base.writeTo(*files);
    if (!c.directoryBody.empty()) {
        files->erase(c.directoryBody);
        files->makeDir(c.directoryBody);
    }
    return files;
}

RunSetup setupOf(const ResumeCase& c) {
    return {.arguments = c.arguments, .journalBytes = c.journalBytes};
}

bool isConfig(const FileOp& op) {
    return op.path.find("VELK.00") != std::string::npos;
}

// What differs between two trees, a line a file.
std::string differences(const Tree& now, const Tree& expected) {
    std::string problems;
    for (const auto& [name, bytes] : expected) {
        const auto there = now.find(name);
        if (there == now.end()) {
            problems += name + " is missing\n";
        } else if (there->second != bytes) {
            problems += name + " differs (" + std::to_string(there->second.size()) + " bytes for " +
                        std::to_string(bytes.size()) + ")\n";
        }
    }
    for (const auto& [name, bytes] : now) {
        if (!expected.contains(name)) {
            problems += name + " is left\n";
        }
    }
    return problems;
}

// The kills of one base and how they went.
struct Kills {
    std::size_t operations = 0;
    std::size_t renames = 0;
    std::size_t configOps = 0;
    std::size_t between = 0;
    std::size_t others = 0;
    std::size_t twice = 0;  // reruns killed in turn, and run once more
    std::vector<std::string> failures;
    std::size_t total() const { return renames + configOps + between + others; }
};

// A kill before this operation is in the sample; counts it by what it is.
bool sampled(const FileOp& op, bool afterRewrite, Kills& kills) {
    if (op.kind == FileOpKind::commitReplace) {
        ++(isConfig(op) ? kills.configOps : kills.renames);
        return true;
    }
    if (isConfig(op)) {
        ++kills.configOps;
        return true;
    }
    if (afterRewrite) {
        ++kills.between;
        return true;
    }
    if (op.number % 7 == 0) {
        ++kills.others;
        return true;
    }
    return false;
}

const CutPlan asAKillLeavesIt{.data = Survival::all, .directories = Survival::all};

// The rerun killed in turn at its second rename, and run once more: its stretch of the
// scan and the killed run's stretch both hold.
void killedAgain(const ResumeCase& c, const MemoryFileSystem& survivor, const Tree& oneRun,
                 const std::string& moment, Kills& kills) {
    const std::unique_ptr<MemoryFileSystem> rerun = survivor.survivorOf(asAKillLeavesIt);
    std::unique_ptr<MemoryFileSystem> twice;
    std::size_t renames = 0;
    FaultPlan watch{.beforeEach = [&](const FileOp& op) {
        if (op.kind == FileOpKind::commitReplace && ++renames == 2) {
            twice = rerun->survivorOf(asAKillLeavesIt);
        }
    }};
    runInMemory(*rerun, setupOf(c),
                [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, watch); });
    if (!twice) {
        return;
    }
    ++kills.twice;
    runInMemory(*twice, setupOf(c));
    if (const std::string problems = differences(treeOf(*twice), oneRun); !problems.empty()) {
        kills.failures.push_back(c.name + ", killed before " + moment +
                                 " and its rerun at its second rename:\n" + problems);
    }
}

Kills killedAndRunAgainInMemory(const ResumeCase& c) {
    Kills kills;
    auto clean = baseInMemory(c);
    runInMemory(*clean, setupOf(c));
    const Tree oneRun = treeOf(*clean);

    auto files = baseInMemory(c);
    std::vector<std::pair<std::string, std::unique_ptr<MemoryFileSystem>>> killed;
    bool afterRewrite = false;
    FaultPlan watch{.beforeEach = [&](const FileOp& op) {
        if (sampled(op, afterRewrite, kills)) {
            killed.emplace_back(
                std::string(kindName(op.kind)) + " " + op.path + " (operation " +
                    std::to_string(op.number) + ")",
                files->survivorOf({.data = Survival::all, .directories = Survival::all}));
        }
        afterRewrite = op.kind == FileOpKind::commitReplace && isConfig(op);
    }};
    runInMemory(*files, setupOf(c),
                [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, watch); });
    kills.operations = watch.count;
    EXPECT_EQ(treeOf(*files), oneRun) << c.name << ": the watched run is not the clean one";
    for (std::size_t i = 0; i < killed.size(); ++i) {
        auto& [moment, survivor] = killed[i];
        if (i % 8 == 0) {
            killedAgain(c, *survivor, oneRun, moment, kills);
        }
        runInMemory(*survivor, setupOf(c));
        if (const std::string problems = differences(treeOf(*survivor), oneRun);
            !problems.empty()) {
            kills.failures.push_back(c.name + ", killed before " + moment + ":\n" + problems);
        }
    }
    return kills;
}

// The table of bases and kill points, and what the reruns left.
TEST(Resume, AKilledRunAndItsRerunEndAsOneRunByteForByteInMemory) {
    std::size_t total = 0;
    for (const ResumeCase& c : cases()) {
        const Kills kills = killedAndRunAgainInMemory(c);
        total += kills.total();
        std::cout << "[ resume   ] " << c.name << ": " << kills.operations << " operations, "
                  << kills.total() << " kills (" << kills.renames << " at a rename, "
                  << kills.configOps << " at a configuration file, " << kills.between
                  << " between configurations, " << kills.others << " elsewhere; " << kills.twice
                  << " reruns killed again), " << kills.failures.size() << " reruns differed\n";
        EXPECT_GT(kills.renames, 10u) << c.name;
        EXPECT_GT(kills.between, 0u) << c.name;
        EXPECT_GT(kills.twice, 10u) << c.name;
        EXPECT_TRUE(kills.failures.empty())
            << kills.failures.size() << " reruns differed; the first:\n"
            << (kills.failures.empty() ? "" : kills.failures.front());
    }
    EXPECT_GT(total, 300u);
}

// The bases and the journal of the version before: the same bytes, each entry once.

std::unique_ptr<TempDir> baseOnDisk(const ResumeCase& c) {
    auto dir = std::make_unique<TempDir>();
    c.base.writeTo(*dir);
    if (!c.directoryBody.empty()) {
        std::filesystem::remove(dir->pathOf(c.directoryBody));
        dir->makeDir(c.directoryBody);
    }
    return dir;
}

// The whole run in a child that kills itself before operation n; whether it died so.
bool killedAt(const TempDir& dir, const ResumeCase& c, std::size_t n) {
    const pid_t child = ::fork();
    if (child == 0) {
        FaultPlan plan{.beforeEach = killAt(n)};
        runIn(dir, setupOf(c),
              [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, plan); });
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

TEST(Resume, AKilledRunAndItsRerunEndAsOneRunByteForByteOnTheDisk) {
    std::size_t kills = 0;
    for (const ResumeCase& c : cases()) {
        const auto clean = baseOnDisk(c);
        FaultPlan recorded{.recordOps = true};
        runIn(*clean, setupOf(c),
              [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, recorded); });
        const Tree oneRun = treeOf(clean->path());
        std::vector<std::size_t> points;
        std::size_t renames = 0;
        bool afterRewrite = false;
        for (const FileOp& op : recorded.ops) {
            const bool rename = op.kind == FileOpKind::commitReplace;
            if ((rename && (isConfig(op) || renames++ % 8 == 0)) || afterRewrite) {
                points.push_back(op.number);
            }
            afterRewrite = rename && isConfig(op);
        }
        for (const std::size_t n : points) {
            const auto dir = baseOnDisk(c);
            ASSERT_TRUE(killedAt(*dir, c, n)) << c.name << ": operation " << n;
            ++kills;
            runIn(*dir, setupOf(c));
            EXPECT_EQ(differences(treeOf(dir->path()), oneRun), "")
                << c.name << ", killed before operation " << n << " ("
                << kindName(recorded.ops[n - 1].kind) << " " << recorded.ops[n - 1].path << ")";
        }
    }
    std::cout << "[ resume   ] " << kills << " kills on the disk, each run again\n";
}

}  // namespace
}  // namespace velkor::test
