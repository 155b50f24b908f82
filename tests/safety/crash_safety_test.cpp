// Velkor killed with SIGKILL at many moments of a whole run over a larger base: a child
// process runs the whole run and kills itself when its n-th file operation is about to
// be done. After each kill every body, index record and configuration file is exactly
// old or new, and only the message in hand may have its new body beside its old size;
// the next run heals that from the run's journal, removes what the kill left, keeps the
// killed run's report entries, gives the report and the log each stripped message's
// entry exactly once, and leaves the base exactly as a run never killed does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>

#include "harness/run_harness.hpp"
#include "harness/safety_base.hpp"
#include "platform/ascii_case.hpp"
#include "platform/files/dos_path.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

const std::vector<std::string> arguments = {"l", "/1/2/"};
const std::string statusLines = statusLineOf("VELK.001") + statusLineOf("VELK.002");

// 200 messages, bulletins for VELK.001 and private mail for VELK.002, most with a stack
// of routing lines; some have one routing line only, some no body file.
BaseLayout largerBase() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 200; ++i) {
        const int hops = i % 11 == 5 ? 1 : 2 + i % 5;
        base.messages.push_back({.number = 3000 + i,
                                 .type = i % 2 == 0 ? 'B' : 'P',
                                 .subject = "MESSAGE " + std::to_string(i),
                                 .body = routingStack(hops) + bulletinText,
                                 .recordedSize = i % 7 == 3 ? std::optional(700) : std::nullopt,
                                 .writeBody = i % 7 != 3});
    }
    for (const auto& [name, type] : {std::pair{"VELK.001", "B"}, std::pair{"VELK.002", "P"}}) {
        base.configs[name] = std::string("LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\n") +
                             "RIGHT_ADDR =\r\nSEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"" +
                             type + "\"\r\nEND_SEARCH\r\n";
    }
    return base;
}

// The layout's name of a body file from the DOS path the run gave ("MSG\BB3000.MSG").
std::string layoutName(std::string dosPath) {
    std::replace(dosPath.begin(), dosPath.end(), '\\', '/');
    const std::size_t slash = dosPath.rfind('/');
    return asciiLower(dosPath.substr(0, slash + 1)) + asciiUpper(dosPath.substr(slash + 1));
}

bool isBody(const FileOp& op) {
    return op.path.find("BB") != std::string::npos;
}

bool isIndex(const FileOp& op) {
    return op.path.ends_with("msgs.idx") || op.path.ends_with("MSGS.IDX");
}

// The lines of a report or log that name a message's entry, sorted: each stripped
// message's, once.
std::vector<std::string> entryLines(const std::optional<std::string>& file) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (file && at < file->size()) {
        const std::size_t end = std::min(file->find("\r\n", at), file->size());
        const std::string line = file->substr(at, end - at);
        if (line.starts_with("Velkor removed") || line.starts_with("The following")) {
            lines.push_back(line);
        }
        at = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct CleanRun {
    std::vector<FileOp> ops;
    BaseState start;
    BaseState end;
    std::vector<std::string> reportEntries;
    std::vector<std::string> logEntries;
    // For each body rewritten, the operations from its rename to its index size write
    // (both included): a kill at any of them leaves the new body beside the old size.
    // Bodies put in place in one batch have windows that overlap.
    std::map<std::string, std::pair<std::size_t, std::size_t>> windows;
};

CleanRun watchCleanRun(const BaseLayout& base) {
    TempDir dir(memoryFileSystem);
    base.writeTo(dir);
    CleanRun clean;
    clean.start = readState(dir, base);
    FaultPlan plan{.recordOps = true};
    runIn(dir, {arguments},
          [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, plan); });
    clean.end = readState(dir, base);
    clean.ops = plan.ops;
    clean.reportEntries = entryLines(dir.read("VELK.OUT"));
    clean.logEntries = entryLines(dir.read("VELKOR.LOG"));
    for (const FileOp& op : clean.ops) {
        if (op.kind == FileOpKind::commitReplace && isBody(op)) {
            clean.windows[layoutName(op.path)] = {op.number + 1, 0};
        } else if (op.kind == FileOpKind::writeAt && isIndex(op)) {
            const std::size_t record = op.offset / indexRecordLength + 1;
            const std::string name = base.bodyName(base.messages[record - 2]);
            if (const auto it = clean.windows.find(name);
                it != clean.windows.end() && it->second.second == 0) {
                it->second.second = op.number;
            }
        }
    }
    return clean;
}

// The messages whose new bodies a kill at operation n may leave beside their old sizes:
// those of the batch in hand renamed before it.
std::set<std::string> messagesInHand(const CleanRun& clean, std::size_t n) {
    std::set<std::string> inHand;
    for (const auto& [name, window] : clean.windows) {
        if (window.first <= n && n <= window.second) {
            inHand.insert(name);
        }
    }
    return inHand;
}

// Every 1 in stride operations, and the first, a middle and the last of every kind, and
// both ends of a few windows.
std::vector<std::size_t> killPoints(const CleanRun& clean, std::size_t stride) {
    std::vector<std::size_t> points;
    std::map<FileOpKind, std::vector<std::size_t>> byKind;
    for (const FileOp& op : clean.ops) {
        byKind[op.kind].push_back(op.number);
        if (op.number % stride == 1) {
            points.push_back(op.number);
        }
    }
    for (const auto& [kind, numbers] : byKind) {
        points.insert(points.end(), {numbers.front(), numbers[numbers.size() / 2], numbers.back()});
    }
    std::size_t i = 0;
    for (const auto& [name, window] : clean.windows) {
        if (i++ % 40 == 0 && window.second != 0) {
            points.insert(points.end(), {window.first, window.second});
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// Runs the whole run in a child that kills itself at operation n. Whether it died so.
bool killedAt(const TempDir& dir, std::size_t n) {
    const pid_t child = ::fork();
    if (child == 0) {
        FaultPlan plan{.beforeEach = killAt(n)};
        runIn(dir, {arguments},
              [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, plan); });
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

std::optional<std::string> readFileIfThere(const TempDir& dir, const std::string& name) {
    return dir.exists(name) ? std::optional(dir.read(name)) : std::nullopt;
}

// Each file and record exactly old or new, and a size that is not the body's only for
// the message in hand.
std::string checkAfterKill(const BaseState& now, const CleanRun& clean, const BaseLayout& base,
                           const std::set<std::string>& inHand) {
    SeenStates oldOrNew;
    oldOrNew.add(clean.start);
    oldOrNew.add(clean.end);
    std::string problems = oldOrNew.neverSeenIn(now);
    for (const std::string& name : sizeMismatches(now, clean.start, base)) {
        if (!inHand.contains(name)) {
            problems += name + " has a size that is not its body's\n";
        }
    }
    return problems;
}

// The next run: no failure, nothing left behind, everything exactly as a run that was
// never killed leaves it (also the size of the message in hand, which the run's journal
// makes good), and the report entries of the killed run kept ahead of its own.
std::string checkNextRun(const TempDir& dir, const CleanRun& clean, const BaseLayout& base) {
    std::string problems;
    const std::optional<std::string> reportAfterKill = readFileIfThere(dir, "VELK.OUT");
    const std::string transcript = runIn(dir, {arguments});
    if (!transcript.starts_with(statusLines + "SRV>:Velkor ran at (14:05:33) ") ||
        transcript.find('\a') != std::string::npos) {
        problems += "the next run: " + transcript;
    }
    for (const std::string& name : leftoverReplacements(dir)) {
        problems += "left behind after the next run: " + name + "\n";
    }
    if (readState(dir, base) != clean.end) {
        problems += "the next run did not leave what an uninterrupted run leaves\n";
    }
    const std::optional<std::string> report = readFileIfThere(dir, "VELK.OUT");
    if (reportAfterKill && (!report || !report->starts_with(*reportAfterKill))) {
        problems += "the killed run's report entries were not kept\n";
    }
    if (entryLines(report) != clean.reportEntries) {
        problems += "the report does not hold each stripped message's entry exactly once\n";
    }
    if (entryLines(readFileIfThere(dir, "VELKOR.LOG")) != clean.logEntries) {
        problems += "the log does not hold each stripped message's entry exactly once\n";
    }
    return problems;
}

TEST(CrashSafety, KilledAtManyMomentsOfAWholeRun) {
    const BaseLayout base = largerBase();
    const CleanRun clean = watchCleanRun(base);
    ASSERT_GT(clean.windows.size(), 100u);
    const std::vector<std::size_t> points = killPoints(clean, clean.ops.size() / 100);
    ASSERT_GE(points.size(), 100u);

    int kills = 0;
    int leftTemporaries = 0;
    int newBodyOldSize = 0;
    int differing = 0;
    std::vector<std::string> failures;
    for (const std::size_t n : points) {
        TempDir dir(memoryFileSystem);
        base.writeTo(dir);
        if (!killedAt(dir, n)) {
            failures.push_back("operation " + std::to_string(n) + ": the run was not killed");
            continue;
        }
        ++kills;
        leftTemporaries += leftoverReplacements(dir).empty() ? 0 : 1;
        const BaseState now = readState(dir, base);
        const std::set<std::string> inHand = messagesInHand(clean, n);
        const bool keptOldSize = !sizeMismatches(now, clean.start, base).empty();
        newBodyOldSize += keptOldSize ? 1 : 0;
        std::string problems = checkAfterKill(now, clean, base, inHand);
        problems += checkNextRun(dir, clean, base);
        differing += problems.empty() ? 0 : 1;
        if (!problems.empty()) {
            failures.push_back("killed at operation " + std::to_string(n) + " (" +
                               std::string(kindName(clean.ops[n - 1].kind)) + " " +
                               clean.ops[n - 1].path + "):\n" + problems);
        }
    }
    std::cout << "[ crashes  ] " << kills << " kills over " << clean.ops.size() << " operations; "
              << leftTemporaries << " left a replacement file or the journal, " << newBodyOldSize
              << " a new body beside its old size (healed by the next run); " << differing
              << " differed from an uninterrupted run after the next run\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " kills went wrong; the first:\n"
                                  << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace velkor::test
