// What the disk's owners, modes and links make of a run, on a sample base on the disk:
// a body the run may not write, a body of another owner or group, a base the run's user
// cannot write in, a symbolic link where the run's journal goes. Each ends with its exit
// status and one line on standard error. The runs are made in this process, or by the
// built program as another user where the case needs one (only as root).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness/in_process.hpp"
#include "harness/run_harness.hpp"
#include "harness/sample_fixture.hpp"
#include "support/fault_injection.hpp"
#include "support/message_base.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

// A body the run may not replace stops its configuration there, on every run.
const std::string stopsHere =
    "VELKOR\\VELK.001 not rewritten, and it stops at this message on every run until the body "
    "can be replaced: let this user write it (chmod u+w, chattr -i) or run velkor as its owner)\n";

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

// One refusal of a table: the base's change, the arguments, the exit status and the line
// on standard error.
struct RefusalCase {
    const char* what;
    std::function<void(const TempDir&)> setUp;
    std::vector<std::string> arguments;
    int status;
    std::string err;
    bool asNobody = false;        // run as nobody: only a test run as root can start it so
    bool changesNothing = false;  // every file under the directory stays as it was
};

TEST(Permissions, EachRefusalWithItsLineOnStandardError) {
    const RefusalCase cases[] = {
        {"a write-protected body",
         [](const TempDir& d) { ::chmod(d.pathOf("MAIL/BB4839.MSG").c_str(), 0444); },
         {"h"},
         1,
         "velkor: MAIL\\BB4839.MSG (host path MAIL/BB4839.MSG): write-protected (its permission "
         "bits do not let this user write it) (Error # 75 at msg. #4839; " +
             stopsHere},
        {"a body of another owner",
         [](const TempDir& d) { bodyOwnedBy(d, 0, 0); },
         {"h"},
         1,
         ownerRefused +
             "root:root: Operation not permitted; run velkor as that user: sudo -u root velkor "
             "(Error # 75 at msg. #4839; " +
             stopsHere,
         true},
        {"a body of a group the run's user is not in",
         [](const TempDir& d) { bodyOwnedBy(d, nobody, 0); },
         {"h"},
         1,
         ownerRefused +
             "nobody:root: Operation not permitted; run velkor with that group: sudo -g root "
             "velkor (Error # 75 at msg. #4839; " +
             stopsHere,
         true},
        {"a body of an owner and group without names",
         [](const TempDir& d) { bodyOwnedBy(d, 4321, 8765); },
         {"h"},
         1,
         ownerRefused +
             "4321:8765: Operation not permitted; run velkor as that user: sudo -u '#4321' velkor "
             "(Error # 75 at msg. #4839; " +
             stopsHere,
         true},
        {"the journal's name taken by a symbolic link",
         [](const TempDir& d) { fs::create_symlink("PARMS.BB", d.pathOf(".velkor-journal")); },
         {"h"},
         1,
         "velkor: cannot write the run's journal .velkor-journal (host path "
         "<dir>/.velkor-journal): a symbolic link where a file of this run's own goes; nothing "
         "was changed\n",
         false,
         true},
        {"a lock file of another user's, which this run cannot open",
         [](const TempDir& d) {
             bodyOwnedBy(d, nobody, nobody);
             d.write(".velkor-lock", "");
             ASSERT_EQ(::chmod(d.pathOf(".velkor-lock").c_str(), 0600), 0);
             ASSERT_EQ(::chown(d.pathOf(".velkor-lock").c_str(), 4321, 8765), 0);
         },
         {"h"},
         75,
         "velkor: cannot lock the directory it runs in: its lock file .velkor-lock is not this "
         "run's: it is owned by 4321, not by this run's user nobody; remove it (start with "
         "--no-lock to run without the lock)\n",
         true,
         true},
        {"a base the run's user cannot write in",
         [](const TempDir& d) { ::chmod(d.path().c_str(), 0755); },
         {"h"},
         1,
         "velkor: the directory it runs in cannot be written (Permission denied, host path "
         "<dir>/); nothing was changed\n",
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
        const std::map<std::string, std::string> before = treeOf(dir.path());
        const ProgramResult result =
            c.asNobody ? runProgramAs(nobody, nobody, dir.path(), VELKOR_BINARY, c.arguments)
                       : runInProcess(dir.path(), c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, withRunPlaces(c.err, dir));
        if (c.changesNothing) {
            EXPECT_EQ(treeOf(dir.path()), before);
        }
    }
}

void chownTree(const TempDir& dir, uid_t owner, gid_t group) {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), owner, group), 0) << entry.path();
    }
    ASSERT_EQ(::chown(dir.path().c_str(), owner, group), 0);
}

// Every file and directory under dir that another than owner:group has.
std::vector<std::string> ownedByOthers(const TempDir& dir, uid_t owner, gid_t group) {
    std::vector<std::string> others;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 &&
            (info.st_uid != owner || info.st_gid != group)) {
            others.push_back(fs::relative(entry.path(), dir.path()).string());
        }
    }
    return others;
}

// A run started as root in a base that another user owns takes that user's identity
// first: it strips what a run as that user strips, and everything it makes is that
// user's. So it goes for an owner with no entry in the user database too.
TEST(RunAsRoot, ActsAsTheOwnerOfTheBase) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a run as root takes another identity";
    }
    for (const uid_t owner : {nobody, uid_t{4321}}) {
        SCOPED_TRACE(owner);
        const gid_t group = owner == nobody ? nobody : 8765;
        TempDir asOwner;
        TempDir asRoot;
        for (const TempDir* dir : {&asOwner, &asRoot}) {
            makeSampleBase(*dir);
            chownTree(*dir, owner, group);
        }
        const ProgramResult byOwner =
            runProgramAs(owner, group, asOwner.path(), VELKOR_BINARY, {"h", "l"});
        const ProgramResult byRoot = runProgram(asRoot.path(), VELKOR_BINARY, {"h", "l"});
        EXPECT_EQ(byOwner.status, 0) << byOwner.err;
        EXPECT_EQ(byRoot.status, 0) << byRoot.err;
        EXPECT_EQ(byRoot.err, byOwner.err);
        EXPECT_EQ(withRunTimesMasked(treeOf(asRoot.path())),
                  withRunTimesMasked(treeOf(asOwner.path())));
        EXPECT_EQ(ownedByOthers(asRoot, owner, group), std::vector<std::string>{});
    }
}

// As root, in a base of root's: a directory the run writes in that another user can
// change is refused before anything is changed, and --user names who to act as.
TEST(RunAsRoot, RefusesWhatAnotherUserCanChangeAndTakesTheUserNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a run as root takes another identity";
    }
    const RefusalCase cases[] = {
        {"a body directory of the BBS's user",
         [](const TempDir& d) { ASSERT_EQ(::chown(d.pathOf("MAIL").c_str(), nobody, nobody), 0); },
         {"h"},
         1,
         "velkor: MAIL (host path <dir>/MAIL) can be written by nobody, who cannot write <dir>; "
         "give the whole base to one user (chown -R nobody <dir>, then run velkor as nobody), or "
         "take nobody's write permission away (chown root <dir>/MAIL)\n"},
        {"a home directory its group can write",
         [](const TempDir& d) {
             ASSERT_EQ(::chown(d.pathOf("VELKOR").c_str(), 0, nobody), 0);
             ::chmod(d.pathOf("VELKOR").c_str(), 0775);
         },
         {"h"},
         1,
         "velkor: VELKOR (host path <dir>/VELKOR) can be written by the group nogroup; take its "
         "write permission away (chmod g-w <dir>/VELKOR), or run velkor as a user of the base "
         "with --user=NAME\n"},
        {"the directory it runs in, writable by everyone",
         [](const TempDir& d) { ::chmod(d.path().c_str(), 01777); },
         {"h"},
         1,
         "velkor: the directory it runs in (host path <dir>) can be written by every user; take "
         "their write permission away (chmod o-w <dir>)\n"},
        {"a body directory reached through a link of the BBS's user",
         [](const TempDir& d) {
             fs::rename(d.pathOf("MAIL"), d.pathOf("REAL"));
             fs::create_directory_symlink("REAL", d.pathOf("MAIL"));
             ASSERT_EQ(::lchown(d.pathOf("MAIL").c_str(), nobody, nobody), 0);
         },
         {"h"},
         1,
         "velkor: MAIL (host path <dir>/MAIL) is reached through the symbolic link <dir>/MAIL, "
         "owned by nobody; run velkor as nobody: sudo -u nobody velkor, or velkor "
         "--user=nobody\n"},
        {"--user naming a user who cannot write the base",
         [](const TempDir&) {},
         {"--user=nobody", "h"},
         1,
         "velkor: the directory it runs in cannot be written (Permission denied, host path "
         "<dir>/); nothing was changed\n"},
        {"--user naming no user",
         [](const TempDir&) {},
         {"--user=no-such-user", "h"},
         2,
         "velkor: no such user 'no-such-user' (--user=no-such-user)\n"},
        {"--user naming another user, not as root",
         [](const TempDir& d) { chownTree(d, nobody, nobody); },
         {"--user=root", "h"},
         2,
         "velkor: only root may run velkor as another user (--user=root; this run's user is "
         "nobody)\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeSampleBase(dir);
        ::chmod(dir.path().c_str(), 0755);
        c.setUp(dir);
        const std::map<std::string, std::string> before = treeOf(dir.path());
        const ProgramResult result =
            c.asNobody ? runProgramAs(nobody, nobody, dir.path(), VELKOR_BINARY, c.arguments)
                       : runProgram(dir.path(), VELKOR_BINARY, c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, withRunPlaces(c.err, dir));
        EXPECT_EQ(treeOf(dir.path()), before);
    }
}

// As root, in a base of root's: a symbolic link another user owns (planted, say, before
// the base was taken from that user) is not followed, and a file written in place that
// has a second name (a file of root's linked into the base) is not written; a body or a
// configuration, which the run replaces, takes its new bytes under its own name only. The
// file outside the base stays as it was in every case.
TEST(RunAsRoot, NothingPlantedLeadsOutsideTheBase) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link of another user's";
    }
    const char* written[] = {"VELK.OUT",          "VELKOR/VELKOR.LOG", "VELKOR/VELK.001",
                             "MAIL/MESSAGES.IDX", "MAIL/BB4839.MSG",   ".velkor-journal"};
    for (const bool symbolic : {true, false}) {
        for (const char* name : written) {
            SCOPED_TRACE(std::string(symbolic ? "a symbolic link as " : "a hard link as ") + name);
            TempDir dir;
            TempDir elsewhere;
            makeSampleBase(dir);
            ::chmod(dir.path().c_str(), 0755);
            const std::string rootFile = elsewhere.pathOf("shadow");
            const std::string rootBytes = "root:$6$secret:19000:0:99999:7:::\n";
            elsewhere.write("shadow", rootBytes);
            const std::string planted = dir.pathOf(name);
            std::error_code none;
            fs::remove(planted, none);
            if (symbolic) {
                fs::create_symlink(rootFile, planted);
                ASSERT_EQ(::lchown(planted.c_str(), nobody, nobody), 0);
            } else {
                fs::create_hard_link(rootFile, planted);
            }
            const ProgramResult result = runProgram(dir.path(), VELKOR_BINARY, {"h", "l"});
            EXPECT_EQ(elsewhere.read("shadow"), rootBytes);
            const bool replaced = !symbolic && (std::string(name) == "VELKOR/VELK.001" ||
                                                std::string(name) == "MAIL/BB4839.MSG");
            if (replaced) {
                continue;  // read as it is (a configuration of the shadow file is malformed)
            }
            const bool journal = std::string(name) == ".velkor-journal";
            const std::string refusal =
                !symbolic ? "names (hard links)"
                : journal ? "a symbolic link where a file of this run's own goes"
                          : "a symbolic link owned by nobody, which this run does not follow "
                            "(only links of root's are)";
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
        }
    }
}

// The messages of the index in the directory mail whose body there has another length than the
// index's size field says: none in a base that is consistent.
std::vector<int> sizesOutOfStep(const TempDir& dir, const std::string& mail) {
    const std::string mailDir = dir.pathOf(mail);
    const std::string index = dir.read(mail + "/MESSAGES.IDX");
    std::vector<int> out;
    for (int r = 2; lengthOfRecords(r) <= index.size(); ++r) {
        const IndexRecord record = decodeIndexRecord(recordBytes(index, r));
        const int number = static_cast<int>(record.msgNumber);
        const std::int32_t size = record.msgSize;
        const std::string body = mailDir + "/BB" + std::to_string(number) + ".MSG";
        std::error_code none;
        if (fs::exists(body, none) && fs::file_size(body) != static_cast<std::uintmax_t>(size)) {
            out.push_back(number);
        }
    }
    return out;
}

// As root: the body directory swapped, between any two file operations of a whole run,
// for a link of the BBS user's to a directory of root's that holds files of the bodies'
// names. The run goes on in the directory it opened, or refuses the link: root's files
// stay as they were, whatever the moment, and the base stays consistent.
TEST(RunAsRoot, ADirectorySwappedMidRunLeadsNowhereElse) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link of another user's";
    }
    std::size_t operations = 0;
    {
        TempDir dir;
        makeSampleBase(dir);
        FaultPlan plan;
        runIn(dir, {{"h", "l"}},
              [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, plan); });
        operations = plan.count;
    }
    ASSERT_GT(operations, 20u);
    for (std::size_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE("swapped before operation " + std::to_string(n));
        TempDir dir;
        TempDir roots;
        makeSampleBase(dir);
        for (const auto& entry : fs::directory_iterator(dir.pathOf("MAIL"))) {
            roots.write(entry.path().filename().string(), "root's own\n");
        }
        const std::map<std::string, std::string> before = treeOf(roots.path());
        FaultPlan plan;
        plan.beforeEach = [&](const FileOp& op) {
            if (op.number == n) {
                fs::rename(dir.pathOf("MAIL"), dir.pathOf("MAIL.OLD"));
                fs::create_directory_symlink(roots.path(), dir.pathOf("MAIL"));
                EXPECT_EQ(::lchown(dir.pathOf("MAIL").c_str(), nobody, nobody), 0);
            }
        };
        runIn(dir, {{"h", "l"}},
              [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, plan); });
        EXPECT_EQ(treeOf(roots.path()), before);
        const std::string mail = dir.exists("MAIL.OLD") ? "MAIL.OLD" : "MAIL";
        EXPECT_EQ(sizesOutOfStep(dir, mail), std::vector<int>{});
    }
}

}  // namespace
}  // namespace velkor::test
