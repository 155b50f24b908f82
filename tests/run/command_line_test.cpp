#include "run/command_line.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

struct TailCase {
    // A borrowed pointer: the last row points into the string fifty, which must outlive the table.
    const char* typed;
    bool header;
    bool log;
    int keep;
    std::vector<Text> files;
};

// A name between slashes is filled with zeros to three characters or cut to its last three: 7
// gives VELK.007, 1234 gives VELK.234. Twelve names leave ten. The list counts only at the end of
// the tail, so "/002/ H" falls back to VELK.001, while trailing spaces do no harm. H counts even
// inside a name, as /HAM/ shows, and 4 wins over 2 in either order.
TEST(CommandTail, OptionsAndConfigurationList) {
    const std::string fifty = "/" + std::string(44, 'X') + "/5678/";  // cut inside 5678
    const TailCase cases[] = {
        {"", false, false, 0, {"VELK.001"}},
        {"h l (2) /002/003/", true, true, 2, {"VELK.002", "VELK.003"}},
        {"(2) (4)", false, false, 4, {"VELK.001"}},
        {"(4) (2)", false, false, 4, {"VELK.001"}},
        {"(6)", false, false, 0, {"VELK.001"}},
        {"(0)", false, false, 0, {"VELK.001"}},
        {"/7/", false, false, 0, {"VELK.007"}},
        {"/1234/", false, false, 0, {"VELK.234"}},
        {"/abc/", false, false, 0, {"VELK.ABC"}},
        {"/1 2/", false, false, 0, {"VELK.1 2"}},
        {"/HAM/", true, false, 0, {"VELK.HAM"}},
        {"//", false, false, 0, {"VELK.000"}},
        {"/", false, false, 0, {}},
        {"/002", false, false, 0, {"VELK.001"}},
        {"/002/ H", true, false, 0, {"VELK.001"}},
        {"/002/   ", false, false, 0, {"VELK.002"}},
        {"A/B/C/", false, false, 0, {"VELK.00B", "VELK.00C"}},
        {"/1/2/3/4/5/6/7/8/9/10/11/12/",
         false,
         false,
         0,
         {"VELK.001", "VELK.002", "VELK.003", "VELK.004", "VELK.005", "VELK.006", "VELK.007",
          "VELK.008", "VELK.009", "VELK.010"}},
        {fifty.c_str(), false, false, 0, {"VELK.XXX"}},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const RunOptions options = parseRunOptions(readCommandTail(c.typed));
        EXPECT_EQ(options.addCountHeader, c.header);
        EXPECT_EQ(options.writeLog, c.log);
        EXPECT_EQ(options.keepHeaderLines, c.keep);
        EXPECT_EQ(options.configFiles, c.files);
    }
}

TEST(CommandTail, PreparedFromTheRawText) {
    EXPECT_EQ(readCommandTail("   h /abc/  "), "H /ABC/  ");
    EXPECT_EQ(readCommandTail("h\r/002/"), "H");
    // The explicit length carries the NUL and the h into the call; a view made from the bare
    // literal would end at the NUL and test nothing.
    EXPECT_EQ(readCommandTail(std::string_view("l\0h", 3)), "L");
    // Only leading spaces are dropped, so a tab stays in front.
    EXPECT_EQ(readCommandTail("\th"), "\tH");
    EXPECT_EQ(readCommandTail("\xe4h"), "\xe4H");
}

TEST(CommandLine, HostOptionsBeforeTheTail) {
    const CommandLine line =
        parseCommandLine({"--drive", "c:=/srv/bbs", "--drive=D:=/mnt", "--dry-run", "h", "/2/"});
    EXPECT_TRUE(line.usageError.empty());
    EXPECT_TRUE(line.host.dryRun);
    EXPECT_EQ(line.host.drives.directories.at('C'), "/srv/bbs");
    EXPECT_EQ(line.host.drives.directories.at('D'), "/mnt");
    EXPECT_EQ(line.tail, "H /2/");

    // One after the tail would be joined into it: "--HELP" holds both H and L.
    EXPECT_EQ(parseCommandLine({"h", "--help"}).usageError,
              "option --help must come before the command tail");
    EXPECT_EQ(parseCommandLine({"--drive", "C:=/x", "h", "--dry-run"}).usageError,
              "option --dry-run must come before the command tail");
    EXPECT_EQ(parseCommandLine({"h", "--stats"}).usageError,
              "option --stats must come before the command tail");
    EXPECT_TRUE(parseCommandLine({"--stats", "h"}).host.stats);
    EXPECT_FALSE(line.host.stats);
    EXPECT_TRUE(parseCommandLine({"--help"}).host.help);
    EXPECT_TRUE(parseCommandLine({"--version"}).host.version);
}

// After "--" every word is tail as it stands; the tail's own forms never start with a dash.
TEST(CommandLine, DoubleDashEndsTheOptions) {
    const struct {
        std::vector<std::string> arguments;
        Text tail;
        bool dryRun;
    } cases[] = {
        {{"--"}, "", false},
        {{"--", "h", "l"}, "H L", false},
        {{"--dry-run", "--", "--help", "-v"}, "--HELP -V", true},
        {{"/h", "(2)", "/001/002/"}, "/H (2) /001/002/", false},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.usageError, "");
        EXPECT_EQ(line.tail, c.tail);
        EXPECT_EQ(line.host.dryRun, c.dryRun);
        // In the third row --help stands after the double dash, so it must end up as tail text and
        // leave the flag unset.
        EXPECT_FALSE(line.host.help);
    }
}

TEST(CommandLine, UsageErrorsNameTheOption) {
    EXPECT_EQ(parseCommandLine({"--frobnicate"}).usageError, "unknown option '--frobnicate'");
    EXPECT_EQ(parseCommandLine({"--drive", "C=/x"}).usageError,
              "malformed drive mapping 'C=/x' (use --drive C:=DIR)");
    EXPECT_EQ(parseCommandLine({"--drive"}).usageError,
              "--drive needs a mapping such as C:=/srv/bbs");
    // The shape is right here, but a digit is no drive letter.
    EXPECT_EQ(parseCommandLine({"--drive=1:=/x"}).usageError,
              "malformed drive mapping '1:=/x' (use --drive C:=DIR)");
}

}  // namespace
}  // namespace velkor
