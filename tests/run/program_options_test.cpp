// The program's own options: --help, --version, and a word that starts with a dash it
// does not know, which ends it with status 2 before anything is read or written. The
// program runs in memory on the sample base.
#include <cerrno>
#include <sstream>
#include <streambuf>

#include <gtest/gtest.h>

#include "harness/memory_run.hpp"
#include "run/velkor_main.hpp"

namespace velkor::test {
namespace {

// The sample base in memory, and the program run on it.
class ProgramOptions : public ::testing::Test {
protected:
    void SetUp() override { loadTree(*files, memoryHome, sampleTree()); }
    ProgramResult run(const std::vector<std::string>& arguments) {
        return programInMemory(*files, arguments);
    }
    std::map<std::string, std::string> tree() const { return treeOf(*files); }

    std::unique_ptr<MemoryFileSystem> files = memoryHomeOn();
};

TEST_F(ProgramOptions, HelpExplainsTheCommandTailAndTheHostOptions) {
    const ProgramResult result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind(
                  "Usage: velkor [--drive X:=DIR]... [--dry-run] [--stats] [--wait[=SECONDS]]\n"
                  "              [--no-lock] [--batch=N] [--user=NAME] [--] [COMMAND TAIL]\n",
                  0),
              0u);
    for (const char* topic : {"\n  H ", "\n  L ", "(1)-(5)", "/x/y/", "/HAM/", "--drive X:=DIR",
                              "--dry-run", "--stats", "--version", "-h is the help", "Exit status",
                              "--user=NAME", "takes that\nuser's identity"}) {
        EXPECT_NE(result.out.find(topic), std::string::npos) << topic;
    }
    EXPECT_EQ(tree(), sampleTree());
}

// A word that starts with a dash is an option and never tail letters: "-h" would otherwise
// switch H on and strip the base of a sysop who asked for the help.
TEST_F(ProgramOptions, ADashWordIsAnOptionAndNeverStrips) {
    const std::string help = run({"--help"}).out;
    const std::string version = "velkor " VELKOR_PACKAGE_VERSION " (V2.12D)\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-h"}, 0, help, ""},
        {{"-?"}, 0, help, ""},
        {{"--help"}, 0, help, ""},
        {{"-V"}, 0, version, ""},
        {{"--version"}, 0, version, ""},
        {{"-v"}, 2, "", "velkor: unknown option '-v'; try 'velkor --help'\n"},
        {{"-x"}, 2, "", "velkor: unknown option '-x'; try 'velkor --help'\n"},
        {{"-"}, 2, "", "velkor: unknown option '-'; try 'velkor --help'\n"},
        {{"-hl"}, 2, "", "velkor: unknown option '-hl'; try 'velkor --help'\n"},
        {{"--frobnicate"}, 2, "", "velkor: unknown option '--frobnicate'; try 'velkor --help'\n"},
        {{"--dryrun", "h", "l"}, 2, "", "velkor: unknown option '--dryrun'; try 'velkor --help'\n"},
        {{"h", "-v"}, 2, "", "velkor: unknown option '-v'; try 'velkor --help'\n"},
        {{"h", "-h"},
         2,
         "",
         "velkor: option -h must come before the command tail; try 'velkor --help'\n"},
        {{"h", "l", "--dry-run"},
         2,
         "",
         "velkor: option --dry-run must come before the command tail; try 'velkor --help'\n"},
        {{"h", "--", "l"},
         2,
         "",
         "velkor: option -- must come before the command tail; try 'velkor --help'\n"},
        {{"--drive", "C=/srv/bbs"},
         2,
         "",
         "velkor: malformed drive mapping 'C=/srv/bbs' (use --drive C:=DIR); try 'velkor "
         "--help'\n"},
        {{"--drive"},
         2,
         "",
         "velkor: --drive needs a mapping such as C:=/srv/bbs; try 'velkor --help'\n"},
        {{"--user="},
         2,
         "",
         "velkor: --user needs a user name, such as --user=bbs; try 'velkor --help'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(tree(), sampleTree());
    }
}

// "--" ends the options, and the words after it are the tail as they stand: the run is
// the one of the same tail typed without it (both whole runs on the sample in memory).
TEST(DoubleDash, EndsTheOptions) {
    const struct {
        std::vector<std::string> withDashes;
        std::vector<std::string> plain;
        bool strips;
    } cases[] = {
        {{"--"}, {}, true},
        {{"--", "h", "l"}, {"h", "l"}, true},
        {{"--dry-run", "--", "h", "/001/002/"}, {"--dry-run", "h", "/001/002/"}, false},
        {{"--", "-h", "/2/"}, {"h", "/2/"}, true},  // after "--" a dash is tail text, its h is H
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.withDashes));
        const auto plainFiles = memoryHomeOn();
        loadTree(*plainFiles, memoryHome, sampleTree());
        std::ostringstream plainErrors;
        const RunOutcome plain = runInMemory(*plainFiles, {c.plain}, {}, &plainErrors);
        const auto dashFiles = memoryHomeOn();
        loadTree(*dashFiles, memoryHome, sampleTree());
        std::ostringstream dashErrors;
        const RunOutcome dashed = runInMemory(*dashFiles, {c.withDashes}, {}, &dashErrors);
        EXPECT_EQ(dashed.exitStatus, plain.exitStatus);
        EXPECT_EQ(dashErrors.str(), plainErrors.str());
        EXPECT_EQ(dashed.transcript, plain.transcript);
        EXPECT_EQ(treeOf(*dashFiles), treeOf(*plainFiles));
        EXPECT_EQ(treeOf(*dashFiles) != sampleTree(), c.strips);
    }
}

// Standard output on a full disk: every write fails with ENOSPC, as on /dev/full.
class FullDisk : public std::streambuf {
protected:
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
};

// "--help >/dev/full": the help that could not be written is a failure, as for GNU tools.
TEST_F(ProgramOptions, HelpOrVersionThatCannotBeWrittenEndsWithStatusOne) {
    for (const char* option : {"--help", "-V"}) {
        FullDisk full;
        std::ostream out(&full);
        std::ostringstream err;
        bool ran = false;
        const int status = velkorProgram(
            {option}, ProgramParts{.out = out, .err = err, .run = [&](const CommandLine&) {
                                       ran = true;
                                       return 0;
                                   }});
        EXPECT_EQ(status, 1) << option;
        EXPECT_EQ(err.str(), "velkor: cannot write to standard output: No space left on device\n")
            << option;
        EXPECT_FALSE(ran) << option;
    }
}

}  // namespace
}  // namespace velkor::test
