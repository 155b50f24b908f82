// The built program's own system calls, recorded with strace on a base on the disk (the
// test is skipped where strace cannot trace), checked call by call against the order a
// batch is put in place in (strip/batch_commit.hpp):
//   - the journal's records are flushed before the report or the log is written (so a
//     record describes every entry that may reach the disk);
//   - each replacement (a body's, a configuration file's) and the journal's record are
//     flushed before the first rename that relies on them, and so are the report and the
//     log entries written before it;
//   - an index record's size is written only after its body's rename;
//   - each directory renamed into is flushed after its renames and before any index size
//     that follows them is written;
//   - the journal is cut or removed only once the index sizes, the report and the log
//     written before are flushed and every rename before is in a flushed directory.
// A rename is renameat, renameat2 (with RENAME_EXCHANGE too: the replacement and its
// target trade places, and the old file goes under the replacement's name) or rename.
// The flushes are fsync and fdatasync, from whichever thread makes them; a call traced
// in two parts counts where it returns.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "harness/safety_base.hpp"
#include "harness/sample_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {
namespace {

constexpr const char* strace = "/usr/bin/strace";

// One system call as it returned: its name, the paths of its descriptor arguments (as
// strace -y shows them) and its string arguments, in order.
struct Call {
    std::size_t at = 0;
    std::string name;
    std::vector<std::string> fdPaths;
    std::vector<std::string> strings;
    std::string lastNumber;  // the last argument when it is a number: a pwrite's offset
    long result = -1;
};

// The descriptors shown as N</path> and the quoted strings of a call's arguments.
void takeArguments(const std::string& args, Call& call) {
    static const std::regex fdPath(R"(\d+<([^>]*)>)");
    static const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
    for (auto it = std::sregex_iterator(args.begin(), args.end(), fdPath);
         it != std::sregex_iterator(); ++it) {
        call.fdPaths.push_back((*it)[1]);
    }
    for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted);
         it != std::sregex_iterator(); ++it) {
        call.strings.push_back((*it)[1]);
    }
    static const std::regex lastNumber(R"(, (\d+)$)");
    if (std::smatch m; std::regex_search(args, m, lastNumber)) {
        call.lastNumber = m[1];
    }
}

// The calls of a trace made with -f -y, in the order they returned; a call strace shows
// unfinished in one line and resumed in a later one is taken where it resumes.
std::vector<Call> readTrace(const std::string& text) {
    static const std::regex whole(R"(^(\d+) +(\w+)\((.*)\) += (-?\d+))");
    static const std::regex unfinished(R"(^(\d+) +(\w+)\((.*) <unfinished \.\.\.>$)");
    static const std::regex resumed(R"(^(\d+) +<\.\.\. (\w+) resumed>(.*)\) += (-?\d+))");
    std::vector<Call> calls;
    std::map<std::string, std::string> pending;  // the arguments of an unfinished call, by pid
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::smatch m;
        Call call;
        if (std::regex_search(line, m, whole)) {
            call.name = m[2];
            takeArguments(m[3], call);
            call.result = std::stol(m[4]);
        } else if (std::regex_search(line, m, unfinished)) {
            pending[m[1]] = m[3];
            continue;
        } else if (std::regex_search(line, m, resumed)) {
            call.name = m[2];
            takeArguments(pending[m[1]] + std::string(m[3]), call);
            call.result = std::stol(m[4]);
        } else {
            continue;
        }
        call.at = calls.size();
        calls.push_back(std::move(call));
    }
    return calls;
}

bool isRename(const Call& call) {
    return call.name == "rename" || call.name == "renameat" || call.name == "renameat2";
}

bool isFlush(const Call& call) {
    return call.name == "fsync" || call.name == "fdatasync";
}

bool isWrite(const Call& call) {
    return call.name == "pwrite64" || call.name == "write";
}

std::string parentOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// A rename as host paths: from the replacement to its target.
struct Rename {
    std::string from;
    std::string to;
};

std::optional<Rename> renameOf(const Call& call) {
    if (call.name == "rename" && call.strings.size() >= 2) {
        return Rename{call.strings[0], call.strings[1]};
    }
    if (call.fdPaths.size() >= 2 && call.strings.size() >= 2) {
        return Rename{call.fdPaths[0] + "/" + call.strings[0],
                      call.fdPaths[1] + "/" + call.strings[1]};
    }
    return std::nullopt;
}

bool isReplacement(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.starts_with(".velkor-") && name.ends_with(".new");
}

// What the order checks found, and how many of each step they looked at.
struct OrderCheck {
    std::size_t entryWrites = 0;
    std::size_t renames = 0;
    std::size_t sizeWrites = 0;
    std::size_t journalCuts = 0;
    std::vector<std::string> problems;
};

class Trace {
public:
    // bodyOfRecord names the body of an index record (from 1) by its path below base.
    Trace(std::vector<Call> calls, std::string base,
          std::function<std::string(std::size_t)> bodyOfRecord)
        : calls_(std::move(calls)),
          base_(std::move(base)),
          bodyOfRecord_(std::move(bodyOfRecord)) {}

    // Whether a flush of path returned between the calls from and to (not included).
    bool flushedBetween(const std::string& path, std::size_t from, std::size_t to) const {
        for (std::size_t i = from + 1; i < to; ++i) {
            if (isFlush(calls_[i]) && !calls_[i].fdPaths.empty() && calls_[i].fdPaths[0] == path &&
                calls_[i].result == 0) {
                return true;
            }
        }
        return false;
    }
    // The last write to path before the call at, if any.
    std::optional<std::size_t> lastWriteBefore(const std::string& path, std::size_t at) const {
        for (std::size_t i = at; i-- > 0;) {
            if (isWrite(calls_[i]) && !calls_[i].fdPaths.empty() && calls_[i].fdPaths[0] == path) {
                return i;
            }
        }
        return std::nullopt;
    }
    // What was written before at is on the disk at it.
    bool durableAt(const std::string& path, std::size_t at) const {
        const std::optional<std::size_t> write = lastWriteBefore(path, at);
        return !write || flushedBetween(path, *write, at);
    }

    OrderCheck check() const {
        OrderCheck found;
        const std::string journal = base_ + "/.velkor-journal";
        const std::string index = base_ + "/msgs.idx";
        const std::vector<std::string> entryFiles = {base_ + "/VELK.OUT", base_ + "/VELKOR.LOG"};
        std::vector<std::pair<std::size_t, Rename>> renamed;
        for (const Call& call : calls_) {
            const std::string at = " (call " + std::to_string(call.at) + ")";
            if (isRename(call) && call.result == 0) {
                const std::optional<Rename> rename = renameOf(call);
                if (!rename || !isReplacement(rename->from)) {
                    continue;
                }
                ++found.renames;
                if (!flushedBefore(rename->from, call.at)) {
                    found.problems.push_back(rename->from + " renamed before it was flushed" + at);
                }
                for (const std::string& file :
                     std::vector<std::string>{journal, entryFiles[0], entryFiles[1]}) {
                    if (!durableAt(file, call.at)) {
                        found.problems.push_back(rename->to +
                                                 " renamed before what was written to " + file +
                                                 " was flushed" + at);
                    }
                }
                renamed.emplace_back(call.at, *rename);
            } else if (call.name == "pwrite64" && !call.fdPaths.empty() &&
                       call.fdPaths[0] == index) {
                ++found.sizeWrites;
                checkDirectories(renamed, call.at, "the size written" + at, found);
                checkBodyInPlace(renamed, call, found);
            } else if (isWrite(call) && !call.fdPaths.empty() &&
                       (call.fdPaths[0] == entryFiles[0] || call.fdPaths[0] == entryFiles[1])) {
                ++found.entryWrites;
                if (!durableAt(journal, call.at)) {
                    found.problems.push_back("a write to " + call.fdPaths[0] +
                                             " before what was written to the journal (the "
                                             "record that describes the file) was flushed" +
                                             at);
                }
            } else if ((call.name == "ftruncate" && !call.fdPaths.empty() &&
                        call.fdPaths[0] == journal && hasRecords(call.at)) ||
                       (call.name == "unlinkat" && call.strings.size() == 1 &&
                        call.strings[0] == ".velkor-journal")) {
                ++found.journalCuts;
                for (const std::string& file : {index, entryFiles[0], entryFiles[1]}) {
                    if (!durableAt(file, call.at)) {
                        found.problems.push_back("the journal cut before " + file + " was flushed" +
                                                 at);
                    }
                }
                checkDirectories(renamed, call.at, "the journal cut" + at, found);
            }
        }
        return found;
    }

private:
    // A replacement is flushed under its own name, before its rename.
    bool flushedBefore(const std::string& path, std::size_t at) const {
        return flushedBetween(path, 0, at);
    }
    // Whether anything but the header was written to the journal before at.
    bool hasRecords(std::size_t at) const {
        const std::string journal = base_ + "/.velkor-journal";
        std::size_t writes = 0;
        for (std::size_t i = 0; i < at; ++i) {
            writes +=
                isWrite(calls_[i]) && !calls_[i].fdPaths.empty() && calls_[i].fdPaths[0] == journal
                    ? 1
                    : 0;
        }
        return writes > 1;
    }
    // Every rename before at is in a directory flushed between it and at.
    void checkDirectories(const std::vector<std::pair<std::size_t, Rename>>& renamed,
                          std::size_t at, const std::string& what, OrderCheck& found) const {
        for (const auto& [when, rename] : renamed) {
            if (!flushedBetween(parentOf(rename.to), when, at)) {
                found.problems.push_back(what + " before the directory of " + rename.to +
                                         " was flushed after its rename");
                return;
            }
        }
    }

    // The index record's size is written only once its body is the new one.
    void checkBodyInPlace(const std::vector<std::pair<std::size_t, Rename>>& renamed,
                          const Call& call, OrderCheck& found) const {
        const std::size_t offset = std::stoul(call.lastNumber.empty() ? "0" : call.lastNumber);
        const std::string body =
            base_ + "/" + bodyOfRecord_(static_cast<std::size_t>(recordHolding(offset)));
        for (const auto& [when, rename] : renamed) {
            if (rename.to == body) {
                return;
            }
        }
        found.problems.push_back("the size of " + body + " written before its rename (call " +
                                 std::to_string(call.at) + ")");
    }

    std::vector<Call> calls_;
    std::string base_;
    std::function<std::string(std::size_t)> bodyOfRecord_;
};

bool straceRuns() {
    if (crossBuild || std::fopen(strace, "r") == nullptr) {
        return false;
    }
    TempDir dir;
    return runProgram(dir.path(), strace, {"-f", "-o", "/dev/null", "true"}).status == 0;
}

// 40 bulletins and private mail with stacks of routing lines, two configurations.
BaseLayout tracedBase() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 40; ++i) {
        base.messages.push_back({.number = 900 + i,
                                 .type = i % 3 == 0 ? 'P' : 'B',
                                 .subject = "NOTE " + std::to_string(i),
                                 .body = routingStack(2 + i % 6) + bulletinText});
    }
    for (const auto& [name, type] : {std::pair{"VELK.001", "B"}, std::pair{"VELK.002", "P"}}) {
        base.configs[name] = std::string("LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\n") +
                             "RIGHT_ADDR =\r\nSEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"" +
                             type + "\"\r\nEND_SEARCH\r\n";
    }
    return base;
}

// The program's calls on a base on the disk, with the arguments given.
std::vector<Call> tracedRun(const TempDir& dir, const std::vector<std::string>& arguments) {
    const TempDir traces;
    const std::string trace = traces.pathOf("calls");
    std::vector<std::string> line = {
        "-f", "-y", "-qq",
        // The leak check of a sanitized build cannot run under a tracer; its other checks do.
        "-E", "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=1", "-o", trace, "-e",
        "trace=write,pwrite64,fsync,fdatasync,rename,renameat,renameat2,ftruncate,unlinkat",
        VELKOR_BINARY};
    line.insert(line.end(), arguments.begin(), arguments.end());
    const ProgramResult run = runProgram(dir.path(), strace, line);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string text;
    if (FILE* file = std::fopen(trace.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, got);
        }
        std::fclose(file);
    }
    return readTrace(text);
}

TEST(SystemCallOrder, TheRealFlushesAndRenamesComeInTheOrderPromised) {
    if (!straceRuns()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const BaseLayout base = tracedBase();
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {
        {"batches of four", {"--batch=4", "l", "/1/2/"}},
        {"one body a batch, with the count line", {"--batch=1", "h", "l", "/1/2/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        base.writeTo(dir);
        const std::vector<Call> calls = tracedRun(dir, c.arguments);
        const auto bodyOfRecord = [&](std::size_t record) {
            return record >= 2 && record - 2 < base.messages.size()
                       ? base.bodyName(base.messages[record - 2])
                       : std::string("record ") + std::to_string(record);
        };
        const OrderCheck found = Trace(calls, dir.path(), bodyOfRecord).check();
        std::cout << "[ syscalls ] " << c.what << ": " << calls.size() << " calls, "
                  << found.entryWrites << " entry writes, " << found.renames << " renames, "
                  << found.sizeWrites << " size writes, " << found.journalCuts
                  << " journal cuts checked\n";
        EXPECT_GT(found.renames, 30u);
        EXPECT_GT(found.sizeWrites, 20u);
        EXPECT_GE(found.journalCuts, 1u);
        EXPECT_TRUE(found.problems.empty())
            << found.problems.size() << " calls out of order; the first: "
            << (found.problems.empty() ? "" : found.problems.front());
    }
}

}  // namespace
}  // namespace velkor::test
