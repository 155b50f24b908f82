// What the built program tells cron and systemd: its exit status, and on standard error
// one line per handled failure (the file, the host path, the reason, what the run did)
// and per warning, beside the console transcript.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "other_run.hpp"
#include "sample_fixture.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

// The sample's PARMS.BB, VELK.001 or VELK.002 with its lines changed.
void rewrite(const TempDir& dir, const std::string& name,
             const std::function<std::string(std::string)>& change) {
    dir.write(name, change(dir.read(name)));
}

std::string withoutReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::string fiftyOneSections() {
    std::string text = "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n";
    for (int i = 0; i < 51; ++i) {
        text += "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\n";
    }
    return text + "END_SEARCH\r\n";
}

const std::string notRewritten =
    "VELKOR\\VELK.001 not rewritten, its messages are looked at again next run)\n";

// Who runs the program when a case does not run it as the test's own user.
constexpr uid_t nobody = 65534;

// The base given to nobody, all but the first body stripped, which stays writable by all
// but gets the owner and group.
void bodyOwnedBy(const TempDir& dir, uid_t owner, gid_t group) {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), nobody, nobody), 0) << entry.path();
    }
    ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    const std::string body = dir.pathOf("MAIL/BB4839.MSG");
    ASSERT_EQ(::chmod(body.c_str(), 0666), 0);
    ASSERT_EQ(::chown(body.c_str(), owner, group), 0);
}

const std::string ownerRefused =
    "velkor: MAIL\\BB4839.MSG (host path MAIL/BB4839.MSG): cannot give the replacement to its "
    "owner ";

// The case's words with the directory the run ran in ("<dir>", by its absolute path) and
// this test's process ("<pid>", the holder of the locks it takes) put in.
std::string withRunPlaces(std::string text, const TempDir& dir) {
    const std::pair<std::string, std::string> places[] = {
        {"<dir>", fs::canonical(dir.path()).string()}, {"<pid>", std::to_string(::getpid())}};
    for (const auto& [place, value] : places) {
        for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place)) {
            text.replace(at, place.size(), value);
        }
    }
    return text;
}

TEST(ExitStatus, EachOutcomeWithItsLinesOnStandardError) {
    const struct {
        const char* what;
        std::function<void(const TempDir&)> setUp;
        std::vector<std::string> arguments;
        int status;
        std::string err;
        std::string locked = "";      // held by this test during the run, as another run holds it
        bool asNobody = false;        // run as nobody: only a test run as root can start it so
        bool changesNothing = false;  // every file under the directory stays as it was
    } cases[] = {
        {"a clean run", [](const TempDir&) {}, {"h", "l"}, 0, ""},
        {"a missing configuration",
         [](const TempDir&) {},
         {"/001/009/"},
         1,
         "velkor: VELKOR\\VELK.009 (host path VELKOR/VELK.009): No such file or directory "
         "(Error # 53; VELKOR\\VELK.009 skipped)\n"},
        {"a missing parameter file",
         [](const TempDir& d) { fs::remove(d.pathOf("PARMS.BB")); },
         {},
         1,
         "velkor: PARMS.BB (host path PARMS.BB): No such file or directory (Error # 53; "
         "PARMS.BB not read; the run goes on without the BBS's values)\n"
         "velkor: VELK.001 (host path VELK.001): No such file or directory (Error # 53; "
         "VELK.001 skipped)\n"},
        {"a malformed configuration",
         [](const TempDir& d) { d.write("VELKOR/VELK.001", "LAST_MSG = 1\r\nSTRIP_SIZE = 5\r\n"); },
         {},
         1,
         "velkor: VELKOR\\VELK.001: malformed configuration file (it ends before its END_SEARCH "
         "line); the run stops here, and it and the configurations after it are not "
         "processed\n"},
        {"a bad host option",
         [](const TempDir&) {},
         {"--bogus"},
         2,
         "velkor: unknown option '--bogus'; try 'velkor --help'\n"},
        {"the log a directory",
         [](const TempDir& d) { d.makeDir("VELKOR/VELKOR.LOG"); },
         {"h", "l"},
         1,
         "velkor: VELKOR\\VELKOR.LOG (host path VELKOR/VELKOR.LOG): Is a directory (Error # 75 "
         "at msg. #4839; " +
             notRewritten},
        {"a write-protected body",
         [](const TempDir& d) { ::chmod(d.pathOf("MAIL/BB4839.MSG").c_str(), 0444); },
         {"h"},
         1,
         "velkor: MAIL\\BB4839.MSG (host path MAIL/BB4839.MSG): write-protected (its permission "
         "bits do not let this user write it) (Error # 75 at msg. #4839; " +
             notRewritten},
        {"bodies gone",
         [](const TempDir& d) {
             fs::remove(d.pathOf("MAIL/BB4839.MSG"));
             fs::remove(d.pathOf("MAIL/BB4838.MSG"));
         },
         {"h"},
         0,
         "velkor: VELKOR\\VELK.001: 2 selected messages had no body file in MAIL\\ (host path "
         "MAIL)\n"},
        {"a mistyped body directory",
         [](const TempDir& d) {
             rewrite(d, "PARMS.BB", [](std::string t) {
                 return t.replace(t.find("MSG_DIR = MAIL"), 14, "MSG_DIR = MIAL");
             });
         },
         {"h"},
         1,
         "velkor: VELKOR\\VELK.001: the body directory MIAL\\ (host path MIAL) does not exist; 17 "
         "selected messages had no body file (check MSG_DIR in PARMS.BB)\n"},
        {"a parameter file with Unix line ends",
         [](const TempDir& d) { rewrite(d, "PARMS.BB", withoutReturns); },
         {},
         1,
         "velkor: PARMS.BB has line feeds but no carriage returns (Unix line ends), so it reads "
         "as one long line; convert it with unix2dos\n"
         "velkor: VELK.001 (host path VELK.001): No such file or directory (Error # 53; "
         "VELK.001 skipped)\n"},
        {"a configuration with Unix line ends",
         [](const TempDir& d) { rewrite(d, "VELKOR/VELK.002", withoutReturns); },
         {"/1/2/"},
         1,
         "velkor: VELKOR\\VELK.002 has line feeds but no carriage returns (Unix line ends), so it "
         "reads as one long line; convert it with unix2dos\n"
         "velkor: VELKOR\\VELK.002: malformed configuration file (it ends before its END_SEARCH "
         "line); the run stops here, and it and the configurations after it are not "
         "processed\n"},
        {"a 51st search section",
         [](const TempDir& d) { d.write("VELKOR/VELK.001", fiftyOneSections()); },
         {},
         0,
         "velkor: VELKOR\\VELK.001: search sections beyond the 50th are not read, and the rewrite "
         "of the file drops them\n"},
        {"a base held by a run in its directory",
         [](const TempDir&) {},
         {"h"},
         75,
         "velkor: the directory it runs in, <dir>, is held by another run of velkor (process "
         "<pid>)\n",
         "."},
        {"a message index held by a run from another directory",
         [](const TempDir&) {},
         {"h"},
         75,
         "velkor: the message index MAIL\\MESSAGES.IDX (MAIL/MESSAGES.IDX) is held by another run "
         "of velkor (process <pid>)\n",
         "MAIL/MESSAGES.IDX"},
        {"a body of another owner",
         [](const TempDir& d) { bodyOwnedBy(d, 0, 0); },
         {"h"},
         1,
         ownerRefused +
             "root:root: Operation not permitted; run velkor as that user: sudo -u root velkor "
             "(Error # 75 at msg. #4839; " +
             notRewritten,
         "",
         true},
        {"a body of a group the run's user is not in",
         [](const TempDir& d) { bodyOwnedBy(d, nobody, 0); },
         {"h"},
         1,
         ownerRefused +
             "nobody:root: Operation not permitted; run velkor with that group: sudo -g root "
             "velkor (Error # 75 at msg. #4839; " +
             notRewritten,
         "",
         true},
        {"a body of an owner and group without names",
         [](const TempDir& d) { bodyOwnedBy(d, 4321, 8765); },
         {"h"},
         1,
         ownerRefused +
             "4321:8765: Operation not permitted; run velkor as that user: sudo -u '#4321' velkor "
             "(Error # 75 at msg. #4839; " +
             notRewritten,
         "",
         true},
        // The run's journal: one that cannot be kept refuses the run before it changes
        // anything; one cut short by a power cut is started anew.
        {"the journal's name taken by a directory",
         [](const TempDir& d) { d.makeDir(".velkor-journal"); },
         {"h"},
         1,
         "velkor: cannot write the run's journal .velkor-journal (host path "
         "<dir>/.velkor-journal): Is a directory; nothing was changed\n",
         "",
         false,
         true},
        {"the journal's name taken by a symbolic link",
         [](const TempDir& d) { fs::create_symlink("PARMS.BB", d.pathOf(".velkor-journal")); },
         {"h"},
         1,
         "velkor: cannot write the run's journal .velkor-journal (host path "
         "<dir>/.velkor-journal): a symbolic link where a file of this run's own goes; nothing "
         "was changed\n",
         "",
         false,
         true},
        {"a file of the journal's name that is not one",
         [](const TempDir& d) { d.write(".velkor-journal", "the sysop's notes\n"); },
         {"h"},
         1,
         "velkor: .velkor-journal (host path <dir>/.velkor-journal) is not this program's "
         "journal; it is left alone, and nothing was changed (move it away to run)\n",
         "",
         false,
         true},
        {"a journal cut short by a power cut",
         [](const TempDir& d) { d.write(".velkor-journal", std::string(4096, '\0')); },
         {"h"},
         0,
         "velkor: .velkor-journal: the last run's journal was cut short (a power cut or a full "
         "disk); there was nothing in it to make good, and it is started anew\n"},
        {"a base the run's user cannot write in",
         [](const TempDir& d) { ::chmod(d.path().c_str(), 0755); },
         {"h"},
         1,
         "velkor: the directory it runs in cannot be written (Permission denied, host path "
         "<dir>/); nothing was changed\n",
         "",
         true,
         true},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && !root) {
            GTEST_LOG_(INFO) << "only root can run velkor as another user; case skipped";
            continue;
        }
        TempDir dir;
        makeSampleBase(dir);
        c.setUp(dir);
        std::optional<OtherRun> other;
        if (!c.locked.empty()) {
            other.emplace(dir.pathOf(c.locked), LOCK_EX);
        }
        const std::map<std::string, std::string> before = treeOf(dir.path());
        const ProgramResult result =
            c.asNobody ? runProgramAs(nobody, nobody, dir.path(), VELKOR_BINARY, c.arguments)
                       : runProgram(dir.path(), VELKOR_BINARY, c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, withRunPlaces(c.err, dir));
        if (c.changesNothing) {
            EXPECT_EQ(treeOf(dir.path()), before);
        }
    }
}

}  // namespace
}  // namespace velkor::test
