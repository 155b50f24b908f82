// The built program's own options: --help, --version, and a host option it does not know,
// which ends it with status 2 before anything is read or written.
#include <gtest/gtest.h>

#include "sample_fixture.hpp"

namespace velkor::test {
namespace {

class ProgramOptions : public ::testing::Test {
protected:
    void SetUp() override {
        makeSampleBase(dir);
        before = treeOf(dir.path());
    }
    ProgramResult run(const std::vector<std::string>& arguments) {
        return runProgram(dir.path(), VELKOR_BINARY, arguments);
    }

    TempDir dir;
    std::map<std::string, std::string> before;
};

TEST_F(ProgramOptions, HelpExplainsTheCommandTailAndTheHostOptions) {
    const ProgramResult result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Usage: velkor [--drive X:=DIR]... [--dry-run] [COMMAND TAIL]\n", 0),
              0u);
    for (const char* topic : {"\n  H ", "\n  L ", "(1)-(5)", "/x/y/", "/HAM/", "--drive X:=DIR",
                              "--dry-run", "--version", "Exit status"}) {
        EXPECT_NE(result.out.find(topic), std::string::npos) << topic;
    }
    EXPECT_EQ(treeOf(dir.path()), before);
}

TEST_F(ProgramOptions, VersionNamesThePackageAndTheProgramVersion) {
    const ProgramResult result = run({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "velkor " VELKOR_PACKAGE_VERSION " (V2.12D)\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(treeOf(dir.path()), before);
}

// A mistyped or misplaced host option must not start a run on the live BBS: one line
// names it, and not even the report file is made.
TEST_F(ProgramOptions, AWrongHostOptionEndsWithStatusTwoAndTouchesNothing) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--dryrun", "h", "l"}, "velkor: unknown option --dryrun (see velkor --help)\n"},
        {{"--drive", "C=/srv/bbs"},
         "velkor: malformed drive mapping 'C=/srv/bbs' (use --drive C:=DIR) (see velkor --help)\n"},
        {{"h", "l", "--dry-run"},
         "velkor: host option --dry-run must come before the command tail (see velkor --help)\n"},
        {{"--drive"}, "velkor: --drive needs a mapping such as C:=/srv/bbs (see velkor --help)\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message);
    }
    EXPECT_EQ(treeOf(dir.path()), before);
}

}  // namespace
}  // namespace velkor::test
