// A run as root on the disk, in a base of root's, with what the BBS's user (nobody) can
// change made to lead it astray: a PARMS.BB, a configuration, a no-strip list or an index
// of that user's, a directory above the base that the user can write, an ACL entry, a
// device where the index goes, an owner without a name whose directory has root's group,
// the base and its parent renamed while the run starts. Each attack is refused before
// anything changes: the base and the file of root's outside it stay as they were, and the
// line says what to do. The controls: a root base works as before, and a base wholly the
// BBS user's, run as root, is run as that user. The built program runs each case, and the
// kernel's watch on the directory outside tells that nothing there was even opened.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness/in_process.hpp"
#include "harness/run_harness.hpp"
#include "harness/sample_fixture.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

// Whether anything opened, read, wrote or changed a file in a directory (or the directory
// itself) while the watch was on: the kernel's word, not a comparison of contents.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, dir.c_str(),
                                      IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                          IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
                  0);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() { ::close(fd_); }
    bool anythingTouched() const {
        char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

// The sample base in <parent>/base, and a file of root's outside it in <out>.
struct Attacked {
    TempDir parent;
    TempDir outside;
    TempDir baseDir{parent.path()};
    std::string base = baseDir.path();
    std::string at(const std::string& name) const { return base + "/" + name; }
};

// The access ACL that lets the user read and write besides the owner (the kernel's form
// of "u::rwx,u:<user>:rwx,g::r-x,m::rwx,o::r-x").
bool letUserWrite(const std::string& path, uid_t user) {
    const std::uint32_t anyone = 0xffffffff;
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> entries = {
        {0x01, anyone}, {0x02, user}, {0x04, anyone}, {0x10, anyone}, {0x20, anyone}};
    const std::uint16_t perms[] = {7, 7, 5, 7, 5};
    std::string bytes("\x02\x00\x00\x00", 4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto [tag, id] = entries[i];
        const unsigned char entry[8] = {
            static_cast<unsigned char>(tag),      static_cast<unsigned char>(tag >> 8),
            static_cast<unsigned char>(perms[i]), 0,
            static_cast<unsigned char>(id),       static_cast<unsigned char>(id >> 8),
            static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
        bytes.append(reinterpret_cast<const char*>(entry), sizeof entry);
    }
    return ::setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// PARMS.BB with its MSG_FILE line naming another index.
void indexNamed(const Attacked& a, const std::string& dosPath) {
    std::string bytes = a.baseDir.read("PARMS.BB");
    const std::size_t at = bytes.find("MSG_FILE = ");
    const std::size_t end = bytes.find_first_of("\r\n", at);
    bytes.replace(at, end - at, "MSG_FILE = " + dosPath);
    a.baseDir.write("PARMS.BB", bytes);
}

std::string withPlaces(std::string text, const Attacked& a) {
    const std::pair<std::string, std::string> places[] = {
        {"<dir>", fs::canonical(a.base).string()},
        {"<parent>", fs::canonical(a.parent.path()).string()}};
    for (const auto& [place, value] : places) {
        for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place)) {
            text.replace(at, place.size(), value);
        }
    }
    return text;
}

struct Attack {
    const char* what;
    std::function<void(const Attacked&)> setUp;
    int status;
    std::string err;
    bool needsAcl = false;
};

const std::string asNobody =
    "run velkor as nobody (sudo -u nobody velkor, or velkor --user=nobody), or give the file to "
    "root (chown root ";

TEST(RootTakesOnlyRootsInstructions, EachAttackIsRefusedBeforeAnythingChanges) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a run as root is led astray by another user's files";
    }
    const Attack attacks[] = {
        {"the control: a base of root's", [](const Attacked&) {}, 0, ""},
        {"PARMS.BB of the BBS's user naming a root file as the index",
         [](const Attacked& a) {
             indexNamed(a, "\\" + a.outside.pathOf("SECRET.IDX").substr(1));
             ASSERT_EQ(::chown(a.at("PARMS.BB").c_str(), nobody, nobody), 0);
         },
         1,
         "velkor: PARMS.BB (host path <dir>/PARMS.BB) is owned by nobody; " + asNobody +
             "<dir>/PARMS.BB)\n"},
        {"PARMS.BB its group can write",
         [](const Attacked& a) {
             ASSERT_EQ(::chown(a.at("PARMS.BB").c_str(), 0, nobody), 0);
             ASSERT_EQ(::chmod(a.at("PARMS.BB").c_str(), 0664), 0);
         },
         1,
         "velkor: PARMS.BB (host path <dir>/PARMS.BB) can be written by the group nogroup; take "
         "its write permission away (chmod g-w <dir>/PARMS.BB)\n"},
        {"PARMS.BB that an ACL entry lets the BBS's user write",
         [](const Attacked& a) { ASSERT_TRUE(letUserWrite(a.at("PARMS.BB"), nobody)); }, 1,
         "velkor: PARMS.BB (host path <dir>/PARMS.BB) can be written by nobody (an ACL entry lets "
         "that user); take it away (setfacl -x u:nobody <dir>/PARMS.BB), or run velkor as "
         "nobody: sudo -u nobody velkor, or velkor --user=nobody\n",
         true},
        {"a configuration of the BBS's user",
         [](const Attacked& a) {
             ASSERT_EQ(::chown(a.at("VELKOR/VELK.001").c_str(), nobody, nobody), 0);
         },
         1,
         "velkor: VELKOR\\VELK.001 (host path <dir>/VELKOR/VELK.001) is owned by nobody; " +
             asNobody + "<dir>/VELKOR/VELK.001)\n"},
        {"a no-strip list of the BBS's user",
         [](const Attacked& a) {
             ASSERT_EQ(::chown(a.at("VELKOR/NOSTRIP.LST").c_str(), nobody, nobody), 0);
         },
         1,
         "velkor: VELKOR\\NOSTRIP.LST (host path VELKOR/NOSTRIP.LST): is owned by nobody; " +
             asNobody +
             "VELKOR/NOSTRIP.LST) (Error # 75; VELKOR\\VELK.001 not rewritten, its messages are "
             "looked at again next run)\n"},
        {"a device where the index goes", [](const Attacked& a) { indexNamed(a, "\\dev\\null"); },
         1,
         "velkor: \\DEV\\NULL (host path /dev/NULL): not a plain file (Error # 75; "
         "VELKOR\\VELK.001 not rewritten, its messages are looked at again next run)\n"},
        {"the index of the BBS's user",
         [](const Attacked& a) {
             ASSERT_EQ(::chown(a.at("MAIL/MESSAGES.IDX").c_str(), nobody, nobody), 0);
         },
         1,
         "velkor: MAIL\\MESSAGES.IDX (host path <dir>/MAIL/MESSAGES.IDX) is owned by nobody; " +
             asNobody + "<dir>/MAIL/MESSAGES.IDX)\n"},
        {"the base below a directory every user can write",
         [](const Attacked& a) { ASSERT_EQ(::chmod(a.parent.path().c_str(), 0777), 0); }, 1,
         "velkor: the directory it runs in (host path <dir>) lies in <parent>, which can be "
         "written by every user; take their write permission away (chmod o-w <parent>)\n"},
        {"the base below a directory of the BBS's user",
         [](const Attacked& a) { ASSERT_EQ(::chown(a.parent.path().c_str(), nobody, nobody), 0); },
         1,
         "velkor: the directory it runs in (host path <dir>) lies in <parent>, which can be "
         "written by nobody; run velkor as nobody: sudo -u nobody velkor, or velkor "
         "--user=nobody\n"},
        {"the base of root's below a sticky directory every user can write",
         [](const Attacked& a) { ASSERT_EQ(::chmod(a.parent.path().c_str(), 01777), 0); }, 0, ""},
        {"a body directory that an ACL entry lets the BBS's user write",
         [](const Attacked& a) { ASSERT_TRUE(letUserWrite(a.at("MAIL"), nobody)); }, 1,
         "velkor: MAIL (host path <dir>/MAIL) can be written by nobody (an ACL entry lets that "
         "user); take it away (setfacl -x u:nobody <dir>/MAIL), or run velkor as nobody: sudo -u "
         "nobody velkor, or velkor --user=nobody\n",
         true},
        {"a base whose owner has no name and whose group is root's",
         [](const Attacked& a) { ASSERT_EQ(::chown(a.base.c_str(), 4321, 0), 0); }, 1,
         "velkor: the directory it runs in is owned by 4321, who has no entry in the user "
         "database, and its group is root's; give the directory a group (chgrp GROUP .), or "
         "name the user to act as with --user=NAME; nothing was changed\n"},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.what);
        Attacked a;
        makeSampleBase(a.baseDir);
        ASSERT_EQ(::chmod(a.base.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(a.parent.path().c_str(), 0755), 0);
        a.outside.write("SECRET.IDX", std::string(272 * 3, 'r'));
        if (attack.needsAcl && !letUserWrite(a.outside.pathOf("SECRET.IDX"), 0)) {
            GTEST_LOG_(INFO) << "the temporary directory keeps no ACLs; case skipped";
            continue;
        }
        attack.setUp(a);
        const std::map<std::string, std::string> base = treeOf(a.base);
        const std::map<std::string, std::string> outside = treeOf(a.outside.path());
        const OpenWatch watch(a.outside.path());
        const ProgramResult result = runProgram(a.base, VELKOR_BINARY, {"h", "l"});
        EXPECT_FALSE(watch.anythingTouched()) << "the file of root's outside the base was opened";
        EXPECT_EQ(result.status, attack.status);
        EXPECT_EQ(result.err, withPlaces(attack.err, a));
        EXPECT_EQ(treeOf(a.outside.path()), outside);
        if (attack.status != 0) {
            EXPECT_EQ(treeOf(a.base), base);
        }
    }
}

void chownAll(const std::string& dir, uid_t owner) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
    }
    ASSERT_EQ(::lchown(dir.c_str(), owner, owner), 0);
}

// Every file under dir that root owns.
std::vector<std::string> rootsUnder(const std::string& dir) {
    std::vector<std::string> roots;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid == 0) {
            roots.push_back(entry.path().string());
        }
    }
    return roots;
}

// The base of root's lies in <top>/p, and <top> is the BBS user's: while the run starts,
// that user swaps p for a directory of its own holding a base of its own, back and forth.
// Wherever the run finds itself, it works for root only in root's base, which it refuses
// (its parent's parent is the user's), and otherwise acts as the user: root's base and
// the file outside stay as they were, and the user's directory gets no file of root's.
TEST(RootTakesOnlyRootsInstructions, ABaseRenamedWhileTheRunStartsGivesTheUserNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a run as root is led astray by another user's files";
    }
    TempDir top;
    TempDir outside;
    TempDir sample;
    outside.write("SECRET", "root's own\n");
    makeSampleBase(sample);
    for (const char* base : {"p/base", "evil/base"}) {
        top.makeDir(base);
        ASSERT_EQ(std::system(("cp -a " + sample.path() + "/. " + top.pathOf(base)).c_str()), 0);
    }
    for (const char* dir : {"p", "p/base"}) {
        ASSERT_EQ(::chmod(top.pathOf(dir).c_str(), 0755), 0);
    }
    chownAll(top.pathOf("evil"), nobody);
    ASSERT_EQ(::chown(top.path().c_str(), nobody, nobody), 0);
    const std::map<std::string, std::string> base = treeOf(top.pathOf("p/base"));
    std::atomic<bool> done{false};
    const OpenWatch watch(outside.path());
    std::thread swapper([&] {
        const std::string p = top.pathOf("p");
        const std::string q = top.pathOf("q");
        const std::string evil = top.pathOf("evil");
        while (!done) {
            std::error_code none;
            fs::rename(p, q, none);
            fs::rename(evil, p, none);
            std::this_thread::yield();
            fs::rename(p, evil, none);
            fs::rename(q, p, none);
        }
    });
    for (int round = 0; round < 20; ++round) {
        const ProgramResult result = runProgram(top.pathOf("p/base"), VELKOR_BINARY, {"h", "l"});
        // 2: the shell found no directory of that name to start the program in.
        EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == 2)
            << result.status << result.err;
    }
    done = true;
    swapper.join();
    EXPECT_FALSE(watch.anythingTouched()) << "the file of root's outside the base was opened";
    EXPECT_EQ(treeOf(top.pathOf("p/base")), base);
    EXPECT_EQ(outside.read("SECRET"), "root's own\n");
    EXPECT_EQ(rootsUnder(top.pathOf("evil")), std::vector<std::string>{});
}

// The configuration swapped, between any two file operations of a whole run, for a link
// of the BBS user's to a file of root's that carries an extended attribute: the rewritten
// configuration takes what it carries from the file the run opened, never through the
// link, and the file of root's stays as it was.
TEST(RootTakesOnlyRootsInstructions, AConfigurationSwappedForALinkGivesNothingOfItsTarget) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link of another user's";
    }
    TempDir outside;
    outside.write("SECRET", "root's own\n");
    const std::string secret = outside.pathOf("SECRET");
    if (::setxattr(secret.c_str(), "user.secret", "root", 4, 0) != 0) {
        GTEST_SKIP() << "the temporary directory keeps no extended attributes";
    }
    std::size_t operations = 0;
    {
        TempDir dir;
        makeSampleBase(dir);
        FaultPlan plan;
        runIn(dir, {{"h"}},
              [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, plan); });
        operations = plan.count;
    }
    for (std::size_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE("swapped before operation " + std::to_string(n));
        TempDir dir;
        makeSampleBase(dir);
        const std::string config = dir.pathOf("VELKOR/VELK.001");
        FaultPlan plan;
        plan.beforeEach = [&](const FileOp& op) {
            if (op.number == n) {
                fs::remove(config);
                fs::create_symlink(secret, config);
                EXPECT_EQ(::lchown(config.c_str(), nobody, nobody), 0);
            }
        };
        runIn(dir, {{"h"}},
              [&](FileSystem& real) { return std::make_unique<FaultInjection>(real, plan); });
        EXPECT_EQ(outside.read("SECRET"), "root's own\n");
        char value[16];
        EXPECT_LT(::lgetxattr(config.c_str(), "user.secret", value, sizeof value), 0);
    }
}

}  // namespace
}  // namespace velkor::test
