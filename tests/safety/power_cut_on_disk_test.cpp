// Power cuts of the built program on a base on the disk, made from its own system calls.
// The program runs under strace, which records its calls and kills it with SIGKILL as it
// enters a chosen call (a rename, a flush, a write). From the calls recorded up to there
// the test knows what a power cut at that moment could have lost, under ext4's ordered
// model as the in-memory power-cut test has it (support/memory_file_system.hpp): of each
// file, what was written to it since its last fsync or fdatasync; of the directories,
// the creations, renames and removals since the last flush (any flush commits them). It
// takes that off the killed run's files in place (so every file the cut keeps keeps its
// inode, which the journal names), in four plans: nothing lost (the kill itself), the
// unflushed data lost, the uncommitted directory operations lost, and both. The program
// then runs again on each state, and must leave every body, the index, the configuration
// files and the log as a run never cut leaves them, and the report too where the cut left
// the journal (else the run had ended, and the BBS had the report it left).
// Skipped where strace cannot trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "harness/safety_base.hpp"
#include "harness/sample_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {
namespace {

using Tree = std::map<std::string, std::string>;

constexpr const char* strace = "/usr/bin/strace";
const std::vector<std::string> arguments = {"--batch=3", "l", "/1/2/"};

// The bytes of strace's -xx spelling: every byte as \xNN.
std::string unhex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 3 < text.size() + 1 && i < text.size(); i += 4) {
        bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
    }
    return bytes;
}

struct Call {
    std::string name;
    std::vector<std::string> fdPaths;  // of its descriptor arguments, AT_FDCWD included
    std::vector<std::string> strings;
    std::vector<std::uint64_t> numbers;  // its plain decimal arguments, in order
    std::string args;
    std::string resultPath;  // of the descriptor it returned (openat)
    bool done = false;       // it returned 0 or more
};

// The arguments of a call as strace -xx spells them: split at the top level (no string
// or path holds a comma in that spelling), each a string, a descriptor with its path,
// a number or anything else (flags). Parsed by hand: the data of a write can run to a
// megabyte, more than a regular expression's recursion takes.
Call callOf(const std::string& name, const std::string& args, const std::string& result) {
    Call call{.name = name,
              .fdPaths = {},
              .strings = {},
              .numbers = {},
              .args = args,
              .resultPath = {},
              .done = false};
    const auto pathIn = [](const std::string& token) {
        const std::size_t open = token.find('<');
        return token.substr(open + 1, token.size() - open - 2);
    };
    for (std::size_t start = 0; start <= args.size();) {
        const std::size_t end = std::min(args.find(", ", start), args.size());
        const std::string token = args.substr(start, end - start);
        start = end + 2;
        if (token.size() >= 2 && token.front() == '"') {
            call.strings.push_back(unhex(token.substr(1, token.rfind('"') - 1)));
        } else if (token.find('<') != std::string::npos && token.back() == '>') {
            call.fdPaths.push_back(unhex(pathIn(token)));
        } else if (!token.empty() && token.find_first_not_of("0123456789") == std::string::npos) {
            call.numbers.push_back(std::stoull(token));
        }
    }
    call.done = !result.empty() && result[0] != '-' && result[0] != '?';
    if (call.done && result.find('<') != std::string::npos && result.back() == '>') {
        call.resultPath = unhex(pathIn(result));
    }
    return call;
}

std::vector<Call> readTrace(const std::string& text) {
    static const std::string unfinished = " <unfinished ...>";
    std::vector<Call> calls;
    std::map<std::string, std::string> pending;  // an unfinished call's arguments, by pid
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        const std::string pid = line.substr(0, space);
        const std::string rest = line.substr(line.find_first_not_of(' ', space));
        if (rest.ends_with(unfinished)) {
            const std::size_t open = rest.find('(');
            pending[pid] = rest.substr(open + 1, rest.size() - unfinished.size() - open - 1);
            continue;
        }
        // The arguments end at the last ')' before " = ", which strace may pad with blanks.
        const std::size_t equals = rest.rfind(" = ");
        const std::size_t returned =
            equals == std::string::npos ? std::string::npos : rest.rfind(')', equals);
        if (returned == std::string::npos) {
            continue;
        }
        const std::string result = rest.substr(equals + 3);
        if (rest.starts_with("<... ")) {
            const std::size_t resumed = rest.find(" resumed>");
            if (resumed == std::string::npos) {
                continue;
            }
            calls.push_back(callOf(rest.substr(5, resumed - 5),
                                   pending[pid] + rest.substr(resumed + 9, returned - resumed - 9),
                                   result));
        } else if (const std::size_t open = rest.find('('); open != std::string::npos) {
            calls.push_back(
                callOf(rest.substr(0, open), rest.substr(open + 1, returned - open - 1), result));
        }
    }
    return calls;
}

// What the disk holds of each file and directory entry, and what of it is durable: the
// model of a power cut.
class DiskModel {
public:
    explicit DiskModel(const std::string& base) : base_(base) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
            if (entry.is_regular_file()) {
                const std::string bytes = readFile(entry.path());
                const int id = newInode(bytes);
                names_[entry.path()] = id;
            }
        }
    }

    void take(const Call& call) {
        if (!call.done) {
            return;
        }
        if (call.name == "openat" && inBase(call.resultPath)) {
            opened(call);
        } else if (call.name == "pwrite64" && inBase(firstFd(call)) && call.strings.size() == 1) {
            std::string& bytes = inode(firstFd(call)).current;
            const std::uint64_t offset = call.numbers.back();
            const std::string& data = call.strings[0];
            if (bytes.size() < offset + data.size()) {
                bytes.resize(offset + data.size(), '\0');
            }
            bytes.replace(offset, data.size(), data);
        } else if (call.name == "ftruncate" && inBase(firstFd(call))) {
            inode(firstFd(call)).current.resize(call.numbers.back(), '\0');
        } else if ((call.name == "fsync" || call.name == "fdatasync") && !call.fdPaths.empty()) {
            if (names_.contains(firstFd(call))) {
                Inode& flushed = inode(firstFd(call));
                flushed.durable = flushed.current;
            }
            uncommitted_.clear();
        } else if (call.name == "rename" || call.name == "renameat" || call.name == "renameat2") {
            renamed(call);
        } else if (call.name == "unlinkat" && call.fdPaths.size() == 1 &&
                   call.strings.size() == 1) {
            const std::string path = call.fdPaths[0] + "/" + call.strings[0];
            if (names_.contains(path)) {
                uncommitted_.push_back({Op::unlink, path, "", names_.at(path), -1});
                names_.erase(path);
            }
        }
    }

    // Takes off the disk what a cut loses in the plan: the uncommitted directory operations,
    // undone from the last, and what was written since each file's last flush. How many
    // operations and files it took back.
    std::size_t cut(bool loseDirectories, bool loseData) {
        std::size_t lost = 0;
        if (loseDirectories) {
            for (auto op = uncommitted_.rbegin(); op != uncommitted_.rend(); ++op) {
                undo(*op);
                ++lost;
            }
        }
        for (const auto& [path, id] : names_) {
            Inode& file = inodes_[static_cast<std::size_t>(id)];
            if (loseData && file.durable != file.current) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
                EXPECT_GE(fd, 0) << path;
                EXPECT_EQ(::write(fd, file.durable.data(), file.durable.size()),
                          static_cast<ssize_t>(file.durable.size()));
                ::close(fd);
                ++lost;
            }
        }
        return lost;
    }

private:
    struct Inode {
        std::string durable;
        std::string current;
    };
    enum class Op { create, rename, unlink };
    struct DirectoryOp {
        Op op;
        std::string path;  // created, removed, or renamed from
        std::string to;
        int inode;
        int replaced;  // the file a rename put out of place, or -1
    };

    static std::string readFile(const std::filesystem::path& path) {
        std::string bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[65536];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                bytes.append(buffer, got);
            }
            std::fclose(file);
        }
        return bytes;
    }
    // A file a cut brings back, with the mode it was made with: the run's own files
    // (".velkor-...") only for their user, the others as the base has them.
    static void writeFile(const std::string& path, const std::string& bytes) {
        const bool own = path.substr(path.rfind('/') + 1).starts_with(".velkor");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, own ? 0600 : 0644);
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::fchmod(fd, own ? 0600 : 0644);
            ::close(fd);
        }
    }
    static std::string firstFd(const Call& call) {
        return call.fdPaths.empty() ? std::string() : call.fdPaths[0];
    }
    bool inBase(const std::string& path) const { return path.starts_with(base_ + "/"); }
    int newInode(const std::string& bytes) {
        inodes_.push_back({bytes, bytes});
        return static_cast<int>(inodes_.size() - 1);
    }
    Inode& inode(const std::string& path) {
        if (!names_.contains(path)) {
            names_[path] = newInode("");
        }
        return inodes_[static_cast<std::size_t>(names_.at(path))];
    }
    void opened(const Call& call) {
        const std::string& path = call.resultPath;
        if (!names_.contains(path) && call.args.find("O_DIRECTORY") == std::string::npos &&
            !std::filesystem::is_directory(path)) {
            const int id = newInode("");
            names_[path] = id;
            uncommitted_.push_back({Op::create, path, "", id, -1});
        } else if (names_.contains(path) && call.args.find("O_TRUNC") != std::string::npos) {
            inode(path).current.clear();
        }
    }
    void renamed(const Call& call) {
        std::string from;
        std::string to;
        if (call.name == "rename" && call.strings.size() >= 2) {
            from = std::filesystem::absolute(call.strings[0]);
            to = std::filesystem::absolute(call.strings[1]);
        } else if (call.fdPaths.size() >= 2 && call.strings.size() >= 2) {
            from = call.fdPaths[0] + "/" + call.strings[0];
            to = call.fdPaths[1] + "/" + call.strings[1];
        }
        if (!names_.contains(from)) {
            return;
        }
        const int replaced = names_.contains(to) ? names_.at(to) : -1;
        const bool exchange = call.args.find("RENAME_EXCHANGE") != std::string::npos;
        uncommitted_.push_back({Op::rename, from, to, names_.at(from), exchange ? -2 : replaced});
        if (exchange && replaced >= 0) {
            names_[from] = replaced;
        } else {
            names_.erase(from);
        }
        names_[to] = uncommitted_.back().inode;
    }
    void undo(const DirectoryOp& op) {
        const auto contentOf = [&](int id) {
            return inodes_[static_cast<std::size_t>(id)].current;
        };
        switch (op.op) {
            case Op::create:
                std::filesystem::remove(op.path);
                names_.erase(op.path);
                break;
            case Op::unlink:
                writeFile(op.path, contentOf(op.inode));
                names_[op.path] = op.inode;
                break;
            case Op::rename:
                if (op.replaced == -2) {
                    ::renameat2(AT_FDCWD, op.to.c_str(), AT_FDCWD, op.path.c_str(),
                                RENAME_EXCHANGE);
                    std::swap(names_[op.path], names_[op.to]);
                    break;
                }
                std::filesystem::rename(op.to, op.path);
                names_[op.path] = op.inode;
                names_.erase(op.to);
                if (op.replaced >= 0) {
                    writeFile(op.to, contentOf(op.replaced));
                    names_[op.to] = op.replaced;
                }
                break;
        }
    }

    std::string base_;
    std::vector<Inode> inodes_;
    std::map<std::string, int> names_;
    std::vector<DirectoryOp> uncommitted_;
};

bool straceRuns() {
    if (crossBuild || std::fopen(strace, "r") == nullptr) {
        return false;
    }
    TempDir dir;
    return runProgram(dir.path(), strace, {"-f", "-o", "/dev/null", "true"}).status == 0;
}

// 30 messages over two configurations, a stack of routing lines each.
BaseLayout cutBase() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int i = 0; i < 30; ++i) {
        base.messages.push_back(
            {.number = 1200 + i,
             .type = i % 3 == 0 ? 'P' : 'B',
             .subject = "NOTE " + std::to_string(i),
             .body = routingStack(i % 5 == 1 ? 160 : 2 + i % 5) + bulletinText});
    }
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
        "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nSEARCH\r\n"
        "LOOK_ONE = \"NOTE\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
    base.configs["VELK.002"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
        "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"P\"\r\nEND_SEARCH\r\n";
    return base;
}

// The program killed as it enters the when-th of the calls; the calls it made before.
std::vector<Call> killedAt(const TempDir& dir, const std::string& calls, int when) {
    const TempDir traces;
    const std::string trace = traces.pathOf("calls");
    std::vector<std::string> line = {
        "-f",
        "-E",
        "ASAN_OPTIONS=detect_leaks=0",
        "-y",
        "-qq",
        "-xx",
        "-s",
        "1048576",
        "-o",
        trace,
        "-e",
        "trace=openat,pwrite64,ftruncate,fsync,fdatasync,rename,renameat,renameat2,unlinkat",
        "-e",
        "inject=" + calls + ":signal=KILL:when=" + std::to_string(when),
        VELKOR_BINARY};
    line.insert(line.end(), arguments.begin(), arguments.end());
    (void)runProgram(dir.path(), strace, line);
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

Tree withoutReport(Tree tree) {
    tree.erase("VELK.OUT");
    return tree;
}

TEST(PowerCutOnDisk, FromTheProgramsOwnCallsEveryCutEndsAsAnUninterruptedRun) {
    if (!straceRuns()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const BaseLayout base = cutBase();
    TempDir clean;
    base.writeTo(clean);
    ASSERT_EQ(runProgram(clean.path(), VELKOR_BINARY, arguments).status, 0);
    const Tree oneRun = withRunTimesMasked(treeOf(clean.path()));
    const struct {
        std::string calls;
        std::vector<int> when;
    } points[] = {
        {"renameat,renameat2,rename", {1, 2, 5, 11, 22, 31}},
        {"fsync,fdatasync", {3, 12, 40}},
        {"pwrite64", {5, 40, 100}},
        {"ftruncate,unlinkat", {2}},
    };
    const struct {
        const char* name;
        bool directories;
        bool data;
    } plans[] = {{"nothing lost", false, false},
                 {"unflushed data lost", false, true},
                 {"uncommitted directory operations lost", true, false},
                 {"both lost", true, true}};
    std::size_t cuts = 0;
    std::size_t losing = 0;  // cuts that took something back
    std::vector<std::string> failures;
    for (const auto& point : points) {
        for (const int when : point.when) {
            for (const auto& plan : plans) {
                TempDir dir;
                base.writeTo(dir);
                DiskModel disk(dir.path());
                for (const Call& call : killedAt(dir, point.calls, when)) {
                    disk.take(call);
                }
                losing += disk.cut(plan.directories, plan.data) > 0 ? 1 : 0;
                const bool journalLeft = std::filesystem::exists(dir.pathOf(".velkor-journal"));
                ++cuts;
                const ProgramResult next = runProgram(dir.path(), VELKOR_BINARY, arguments);
                const Tree now = withRunTimesMasked(treeOf(dir.path()));
                const bool same =
                    journalLeft ? now == oneRun : withoutReport(now) == withoutReport(oneRun);
                if (next.status != 0 || !same) {
                    std::string differing;
                    for (const auto& [name, bytes] : oneRun) {
                        if (!now.contains(name) || now.at(name) != bytes) {
                            differing += " " + name;
                        }
                    }
                    failures.push_back("killed at " + point.calls + " #" + std::to_string(when) +
                                       ", " + plan.name + ": status " +
                                       std::to_string(next.status) + ", differing:" + differing +
                                       "\n" + next.err);
                }
            }
        }
    }
    std::cout << "[ cuts     ] " << cuts << " power cuts on the disk from the program's own calls ("
              << losing << " lost something), " << failures.size()
              << " ended otherwise than an uninterrupted run\n";
    EXPECT_GT(losing, cuts / 3);
    EXPECT_TRUE(failures.empty()) << failures.size() << " cuts went wrong; the first:\n"
                                  << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace velkor::test
