// Another writer changes the body directory while a run goes on, between two of the run's
// file operations (the fault injector's hook), on the disk, in a directory large enough
// for the kernel to watch: every body that is there when it is looked for is found and
// stripped, whatever spellings came and went, whatever path reached the directory, and
// whatever the kernel could see of the change.
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "harness/run_harness.hpp"
#include "harness/safety_base.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

constexpr int fillers = 6000;  // files beside the bodies: the directory is watched

std::string original() {
    return routingStack(3) + bulletinText;
}
std::string strippedBody() {
    return routingStack(1) + bulletinText;  // the first hop stays
}

// Messages 1 to 6, scanned from the last; the body of 6 in mixed case, so that its
// lookup reads the directory; those of 3 and 2 are made by the other writer during the
// run, just before the run opens the body of 5.
BaseLayout liveDirectoryBase(const std::string& parms) {
    BaseLayout base;
    base.parms = parms;
    for (int number = 1; number <= 6; ++number) {
        base.messages.push_back({.number = number,
                                 .body = original(),
                                 .writeBody = number != 6 && number != 3 && number != 2});
    }
    base.configs["VELK.001"] =
        "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\nSEARCH\r\n"
        "LOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n";
    return base;
}

void writeFillers(const std::string& bodyDir) {
    for (int n = 0; n < fillers; ++n) {
        std::FILE* file = std::fopen((bodyDir + "/filler" + std::to_string(n)).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

const std::string parmsPlain = "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n";
// The index reached through the drive, the bodies through the current directory: one
// directory through two paths.
const std::string parmsTwoPaths =
    "BB_SIGN = n0bbs\r\nMSG_FILE = C:\\MSG\\MSGS.IDX\r\nMSG_DIR = MSG\\\r\n";

struct LiveCase {
    const char* what;
    std::string parms;
    std::string indexName;
    // What the other writer does in the body directory (its Linux path), just before the
    // run opens the body of message 5, and the name the body of message 3 then has.
    std::function<void(const std::string& bodyDir)> writer;
    const char* body3;
};

const LiveCase liveCases[] = {
    {"two spellings made, one removed", parmsPlain, "msgs.idx",
     [](const std::string& bodyDir) {
         writeFile(bodyDir + "/Bb3.Msg", original());
         writeFile(bodyDir + "/bB3.mSG", original());
         fs::remove(bodyDir + "/Bb3.Msg");
         writeFile(bodyDir + "/bB2.mSG", original());
     },
     "bB3.mSG"},
    {"one directory through two paths", parmsTwoPaths, "msg/Msgs.Idx",
     [](const std::string& bodyDir) {
         writeFile(bodyDir + "/bB3.mSG", original());
         writeFile(bodyDir + "/bB2.mSG", original());
     },
     "bB3.mSG"},
};

// A run of a live case in base (the run's directory), the other writer working in
// writerDir (the same directory, or the layer beneath an overlay).
void runLiveCase(const LiveCase& c, const TempDir& base, const std::string& writerDir) {
    BaseLayout layout = liveDirectoryBase(c.parms);
    layout.indexName = c.indexName;
    layout.writeTo(base);
    base.write("msg/Bb6.Msg", original());
    writeFillers(base.pathOf("msg"));
    bool written = false;
    FaultPlan plan{.beforeEach = [&](const FileOp& op) {
        if (!written && op.kind == FileOpKind::open && op.path.ends_with("BB5.MSG")) {
            written = true;
            c.writer(writerDir);
        }
    }};
    std::ostringstream errors;
    const std::string transcript = runIn(
        base,
        {.arguments = {"--batch=1", "--drive", "C:=" + base.path(), "/1/"}, .errors = &errors},
        [&](FileSystem& inner) { return std::make_unique<FaultInjection>(inner, plan); });
    EXPECT_TRUE(written) << c.what;
    EXPECT_EQ(errors.str(), "") << c.what;
    EXPECT_NE(transcript.find(" 6 Files processed"), std::string::npos) << c.what << transcript;
    for (const std::string name :
         {"BB1.MSG", "bB2.mSG", c.body3, "BB4.MSG", "BB5.MSG", "Bb6.Msg"}) {
        EXPECT_EQ(base.read("msg/" + name), strippedBody()) << c.what << ": " << name;
    }
    EXPECT_FALSE(base.exists("msg/Bb3.Msg")) << c.what;
    EXPECT_TRUE(leftoverReplacements(base).empty()) << c.what;
}

TEST(LiveDirectory, EveryBodyThereWhenLookedForIsStripped) {
    for (const LiveCase& c : liveCases) {
        TempDir base;
        runLiveCase(c, base, base.pathOf("msg"));
    }
}

// An overlay mounted over a directory: the other writer works in its upper layer, behind
// the overlay, which tells a watch nothing of it.
class OverlayMount {
public:
    explicit OverlayMount(const TempDir& root) : merged_(root.pathOf("merged")) {
        for (const char* name : {"lower", "upper", "work", "merged"}) {
            root.makeDir(name);
        }
        const std::string options = "lowerdir=" + root.pathOf("lower") +
                                    ",upperdir=" + root.pathOf("upper") +
                                    ",workdir=" + root.pathOf("work");
        mounted_ = ::mount("overlay", merged_.c_str(), "overlay", 0, options.c_str()) == 0;
        error_ = errno;
    }
    ~OverlayMount() {
        if (mounted_) {
            ::umount2(merged_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    int error() const { return error_; }
    const std::string& merged() const { return merged_; }

private:
    std::string merged_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST(LiveDirectory, ABodyMadeBehindAnOverlayIsFound) {
    TempDir root;
    OverlayMount overlay(root);
    if (!overlay.mounted()) {
        GTEST_SKIP() << "no overlay can be mounted here: " << std::strerror(overlay.error());
    }
    {
        TempDir base(overlay.merged());
        ASSERT_TRUE(base.path().starts_with(overlay.merged())) << base.path();
        const std::string inUpper =
            root.pathOf("upper") + base.path().substr(overlay.merged().size()) + "/msg";
        const LiveCase behind{"behind an overlay", parmsPlain, "msgs.idx",
                              [](const std::string& bodyDir) {
                                  writeFile(bodyDir + "/bB3.mSG", original());
                                  writeFile(bodyDir + "/bB2.mSG", original());
                              },
                              "bB3.mSG"};
        runLiveCase(behind, base, inUpper);
    }
}

}  // namespace
}  // namespace velkor::test
