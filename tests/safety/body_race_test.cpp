// The BBS removes, replaces or renames a body between the moment a run read it and the
// rename of its replacement (in the fault injector's hook, just before that rename), on
// the disk: the BBS has the last word. The body is left as the BBS left it, never brought
// back or doubled, its index size stays, it gets no report entry, and a line on standard
// error says so; the other bodies are stripped as ever. A run killed at any moment after
// that, and run again, ends as the run never killed does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "harness/run_harness.hpp"
#include "harness/safety_base.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

BaseLayout threeBodies() {
    BaseLayout base;
    base.parms = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
    for (int number = 1; number <= 3; ++number) {
        base.messages.push_back({.number = number, .body = routingStack(3) + bulletinText});
    }
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\nSEARCH\r\n"
        "LOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
    return base;
}

const std::string removedLine =
    "velkor: message 2: another program removed its body MSG\\BB2.MSG while it was stripped; "
    "the body is left as that program left it, without a new size or entries\n";
const std::string replacedLine =
    "velkor: message 2: another program put another file in the place of its body MSG\\BB2.MSG "
    "while it was stripped; the body is left as that program left it, without a new size or "
    "entries\n";

TEST(BodyRace, ABodyTheBbsChangedBeforeItsRenameIsLeftToIt) {
    const std::string original = routingStack(3) + bulletinText;
    const std::string strippedBody = routingStack(1) + bulletinText;  // the first hop stays
    const struct {
        const char* what;
        std::function<void(const TempDir&)> bbs;  // what the BBS does just before the rename
        const char* bodyName;                     // where the body of message 2 is then
        std::string body;                         // and what it holds; empty for none
        std::string errors;
    } cases[] = {
        {"nothing", [](const TempDir&) {}, "msg/BB2.MSG", strippedBody, ""},
        {"removed", [](const TempDir& dir) { fs::remove(dir.pathOf("msg/BB2.MSG")); },
         "msg/BB2.MSG", "", removedLine},
        {"renamed to another spelling",
         [](const TempDir& dir) {
             fs::rename(dir.pathOf("msg/BB2.MSG"), dir.pathOf("msg/bB2.mSG"));
         },
         "msg/bB2.mSG", original, removedLine},
        {"replaced by a new body",
         [](const TempDir& dir) {
             dir.write("msg/new", "R:new\r\nthe BBS's own\r\n");
             fs::rename(dir.pathOf("msg/new"), dir.pathOf("msg/BB2.MSG"));
         },
         "msg/BB2.MSG", "R:new\r\nthe BBS's own\r\n", replacedLine},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const BaseLayout base = threeBodies();
        base.writeTo(dir);
        FaultPlan plan{.beforeEach = [&](const FileOp& op) {
            if (op.kind == FileOpKind::commitReplace && op.path.ends_with("BB2.MSG")) {
                c.bbs(dir);
            }
        }};
        std::ostringstream errors;
        runIn(dir, {.arguments = {"/1/"}, .errors = &errors},
              [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, plan); });
        EXPECT_EQ(errors.str(), c.errors) << c.what;
        const BaseState state = readState(dir, base);
        EXPECT_EQ(state.files.at("msg/BB1.MSG"), strippedBody) << c.what;
        EXPECT_EQ(state.files.at("msg/BB3.MSG"), strippedBody) << c.what;
        std::vector<std::string> bodies;
        for (const auto& entry : fs::directory_iterator(dir.pathOf("msg"))) {
            bodies.push_back(entry.path().filename().string());
        }
        std::sort(bodies.begin(), bodies.end());
        const std::vector<std::string> expected =
            c.body.empty() ? std::vector<std::string>{"BB1.MSG", "BB3.MSG"}
            : std::string(c.bodyName) == "msg/bB2.mSG"
                ? std::vector<std::string>{"BB1.MSG", "BB3.MSG", "bB2.mSG"}
                : std::vector<std::string>{"BB1.MSG", "BB2.MSG", "BB3.MSG"};
        EXPECT_EQ(bodies, expected) << c.what;
        if (!c.body.empty()) {
            EXPECT_EQ(dir.read(c.bodyName), c.body) << c.what;
        }
        // Message 2's size stays the body's as read, unless its replacement took its place.
        const int stripped = static_cast<int>(strippedBody.size());
        EXPECT_EQ(recordedSize(state.records[2]),
                  c.errors.empty() ? stripped : static_cast<int>(original.size()))
            << c.what;
        EXPECT_EQ(recordedSize(state.records[1]), stripped) << c.what;
        EXPECT_EQ(recordedSize(state.records[3]), stripped) << c.what;
        const std::string report = dir.read("VELK.OUT");
        EXPECT_EQ(report.find("msg. #2 ") == std::string::npos, !c.errors.empty()) << report;
        EXPECT_NE(report.find("msg. #1 "), std::string::npos) << report;
        EXPECT_NE(report.find("msg. #3 "), std::string::npos) << report;
        EXPECT_TRUE(leftoverReplacements(dir).empty()) << c.what;
    }
}

// What a run leaves that a kill must not change: the base, the report and the log.
struct RunResult {
    BaseState base;
    std::string report;
    std::string log;
};

RunResult resultIn(const TempDir& dir, const BaseLayout& base) {
    return {readState(dir, base), dir.read("VELK.OUT"), dir.read("VELKOR.LOG")};
}

// The BBS removes the named bodies, each just before its rename, in a run of four bodies
// put in place in one batch (scan order 4, 3, 2, 1).
struct Removal {
    std::set<std::string> bodies;
    std::size_t lastAt = 0;  // the operation of the last removal, once seen
};

FaultPlan removing(const TempDir& dir, Removal& removal, std::size_t killAt) {
    return FaultPlan{.beforeEach = [&dir, &removal, killAt](const FileOp& op) {
        if (op.number == killAt) {
            ::kill(::getpid(), SIGKILL);
        }
        for (const std::string& name : removal.bodies) {
            if (op.kind == FileOpKind::commitReplace && op.path.ends_with(name)) {
                fs::remove(dir.pathOf("msg/" + name));
                removal.lastAt = op.number;
            }
        }
    }};
}

const std::vector<std::string> logArguments = {"l", "/1/"};

TEST(BodyRace, KilledAfterTheBbsRemovedABodyEndsAsTheRunNeverKilled) {
    const struct {
        std::string what;
        std::set<std::string> removed;
    } cases[] = {
        {"the second body, two after it", {"BB3.MSG"}},
        {"the second and the last", {"BB3.MSG", "BB1.MSG"}},
        {"the first", {"BB4.MSG"}},
    };
    for (const auto& [what, removed] : cases) {
        BaseLayout base = threeBodies();
        base.messages.push_back({.number = 4, .body = routingStack(3) + bulletinText});
        TempDir cleanDir;
        base.writeTo(cleanDir);
        Removal clean{removed};
        FaultPlan cleanPlan = removing(cleanDir, clean, 0);
        cleanPlan.recordOps = true;
        runIn(cleanDir, {.arguments = logArguments}, [&](FileSystem& inner) {
            return std::make_unique<FaultInjection>(inner, cleanPlan);
        });
        const RunResult expected = resultIn(cleanDir, base);
        ASSERT_NE(clean.lastAt, 0u) << what;
        for (std::size_t n = clean.lastAt + 1; n <= cleanPlan.ops.size(); ++n) {
            TempDir dir;
            base.writeTo(dir);
            const pid_t child = ::fork();
            if (child == 0) {
                Removal removal{removed};
                FaultPlan plan = removing(dir, removal, n);
                runIn(dir, {.arguments = logArguments}, [&](FileSystem& inner) {
                    return std::make_unique<FaultInjection>(inner, plan);
                });
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << what << ", operation " << n;
            runIn(dir, {.arguments = logArguments});
            const RunResult got = resultIn(dir, base);
            const std::string at = what + ", killed at operation " + std::to_string(n);
            EXPECT_EQ(got.report, expected.report) << at;
            EXPECT_EQ(got.log, expected.log) << at;
            EXPECT_TRUE(got.base == expected.base) << at;
            EXPECT_TRUE(leftoverReplacements(dir).empty()) << what << ", operation " << n;
        }
    }
}

}  // namespace
}  // namespace velkor::test
