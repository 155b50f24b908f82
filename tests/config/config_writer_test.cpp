#include "config/config_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_fixture.hpp"
#include "core/failure.hpp"
#include "support/fault_injection.hpp"

namespace velkor::test {
namespace {

using Lines = std::vector<std::string>;

// Joins blocks of lines. The left one is a copy, so the shared constants below are not changed by
// the sums built from them.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fills in the stored lines and leaves the item lists and callsigns empty. That is enough for the
// layout tests, because the writer works from the stored lines.
SearchSection sectionOf(Text lookOne, Text stripType, Text nostripList) {
    SearchSection section;
    section.lookOneLine = std::move(lookOne);
    section.stripTypeLine = std::move(stripType);
    section.nostripListLine = std::move(nostripList);
    return section;
}

// stripSize and the addresses keep their defaults although their lines are set, so the expected
// text can come from the lines alone. The two blanks after WW must come through to the file.
StripConfig configAt(Text configPath, std::vector<SearchSection> sections) {
    StripConfig config;
    config.configPath = std::move(configPath);
    config.lastMsg = 4700;
    config.lastMsgLine = "LAST_MSG = 4700";
    config.stripSizeLine = "STRIP_SIZE = 2000";
    config.leftAddrLine = "LEFT_ADDR = ALL%";
    config.rightAddrLine = "RIGHT_ADDR = WW  ";
    config.sections = std::move(sections);
    return config;
}

const SearchSection qstSection = sectionOf(R"(LOOK_ONE = "QST" "FOR SALE"  )",
                                           R"(STRIP_TYPE = "B")", "NOSTRIP_LIST = C:\\CALLS.TXT");

// Runs up to the comments of the first section, so a test continues with that section's LOOK_ONE
// line. The number is fixed, which is why the tests using this block pass 4711 as the newest
// message.
const Lines commentedHead = {
    "",
    "; Last message checked by this file, reset to wherever you want to start",
    "last_msg =  4711",
    "",
    "; Messages over this size will have all R: headers but originating stripped",
    "strip_size = 2000",
    "",
    "; Left side of @ address, blank will accept all use trailing % for exact match",
    "left_addr = all%",
    "",
    "; Right side of @ address, blank will accept all use trailing % for exact match",
    "right_addr = ww  ",
    "",
    "search",
    "; Subject searches, up to 5, enclose in quotes exactly as wanted spaces etc.",
    R"(; If any of these are found it will strip MSG. Use "*" for all)",
};

const Lines commentedTypeAndList = {
    R"(; Strip these type messages use quotes as above ! B, T, P, A etc. "*" for all)",
};

const Lines listComments = {
    "; Complete (Path)\\Filename.ext that contains a list of Callsigns that ",
    "; will not be stripped, List calls one per line in this file max = 25 ",
};

// Begins with an empty line of its own. After a further section in the commented layout, which
// also ends with an empty line, two of them stand in a row.
const Lines closing = {"", "end_search", "", "; Velkor V2.12D"};

class ConfigWriterTest : public ConfigTest {
protected:
    // The home directory carries its trailing backslash, because the name is joined straight to
    // it. The memory file system names the same files with a forward slash.
    ConfigWriterTest() {
        run.params.homeDir = "HOME\\";
        fs.write("HOME/VELK.001", "old\r\n");
        fs.write("HOME/VELK.002", "old\r\n");
    }

    // Writes the configuration and gives what its file then holds.
    std::string written(StripConfig config, float newestMsg, const std::string& treePath) {
        // The configuration was taken by value, so the new LAST_MSG line that the writer stores in
        // it does not reach the caller. Tests that look at that line call the writer directly.
        writeStripConfig(run, config, newestMsg);
        return fs.read(treePath);
    }
};

TEST_F(ConfigWriterTest, CommentedLayoutWithTwoSections) {
    // The path as named on the command line: matched without regard to case, and
    // written in the first line as it stands.
    const StripConfig config =
        configAt("home\\velk.001", {qstSection, sectionOf(R"(LOOK_ONE = "*")", "", "")});
    // The first section's lines are spread among the setup comments, each followed by an empty
    // line. The second is a plain block: an empty line, search, its three lines and an empty line.
    // Its missing STRIP_TYPE and NOSTRIP_LIST lines still take up a line each, so three empty
    // lines follow its look_one.
    const Lines expected = Lines{"; Velkor configuration home\\velk.001"} + commentedHead +
                           Lines{R"(look_one = "qst" "for sale"  )", ""} + commentedTypeAndList +
                           Lines{R"(strip_type = "b")", ""} + listComments +
                           Lines{"nostrip_list = c:\\calls.txt", ""} +
                           Lines{"", "search", R"(look_one = "*")", "", "", ""} + closing;
    EXPECT_EQ(written(config, 4711, "HOME/VELK.001"), crlfLines(expected));
    // No temporary file may be left beside the two configurations.
    EXPECT_EQ(fs.list("HOME"), (std::vector<std::string>{"VELK.001", "VELK.002"}));
}

TEST_F(ConfigWriterTest, ShortLayoutWithOneSection) {
    const StripConfig config = configAt("HOME\\VELK.002", {qstSection});
    const Lines expected = {
        "; Velkor configuration HOME\\VELK.002 use VELK.001 for setup instructions",
        "last_msg =  4711",
        "strip_size = 2000",
        "left_addr = all%",
        "right_addr = ww  ",
        "",
        "search",
        R"(look_one = "qst" "for sale"  )",
        R"(strip_type = "b")",
        "nostrip_list = c:\\calls.txt",
    };
    EXPECT_EQ(written(config, 4711, "HOME/VELK.002"), crlfLines(expected + closing));
}

// The commented layout writes search and its comments even without a section, with empty lines in
// place of the three stored ones. The short layout leaves the whole block out.
TEST_F(ConfigWriterTest, ConfigWithoutSectionsInBothLayouts) {
    const Lines commented = Lines{"; Velkor configuration HOME\\VELK.001"} + commentedHead +
                            Lines{"", ""} + commentedTypeAndList + Lines{"", ""} + listComments +
                            Lines{"", ""} + closing;
    EXPECT_EQ(written(configAt("HOME\\VELK.001", {}), 4711, "HOME/VELK.001"), crlfLines(commented));
    const Lines shortLayout = {
        "; Velkor configuration HOME\\VELK.002 use VELK.001 for setup instructions",
        "last_msg =  4711", "strip_size = 2000", "left_addr = all%", "right_addr = ww  "};
    EXPECT_EQ(written(configAt("HOME\\VELK.002", {}), 4711, "HOME/VELK.002"),
              crlfLines(shortLayout + closing));
}

TEST_F(ConfigWriterTest, FiftySectionsAreAllWritten) {
    std::vector<SearchSection> sections;
    Lines further;
    for (int i = 1; i <= maxSections; ++i) {
        const std::string n = std::to_string(i);
        sections.push_back(sectionOf("LOOK_ONE = \"S" + n + "\"", "STRIP_TYPE = \"T" + n + "\"",
                                     "NOSTRIP_LIST = L" + n));
        // Section 1 has its place among the comments, so only sections 2 to 50 are added here as
        // plain blocks.
        if (i > 1) {
            further = further + Lines{"",
                                      "search",
                                      "look_one = \"s" + n + "\"",
                                      "strip_type = \"t" + n + "\"",
                                      "nostrip_list = l" + n,
                                      ""};
        }
    }
    const Lines expected = Lines{"; Velkor configuration HOME\\VELK.001"} + commentedHead +
                           Lines{"look_one = \"s1\"", ""} + commentedTypeAndList +
                           Lines{"strip_type = \"t1\"", ""} + listComments +
                           Lines{"nostrip_list = l1", ""} + further + closing;
    EXPECT_EQ(written(configAt("HOME\\VELK.001", sections), 4711, "HOME/VELK.001"),
              crlfLines(expected));
}

TEST_F(ConfigWriterTest, NewestMessageTakesTheNumberForm) {
    run.params.homeDir = "";
    fs.write("VELK.003", "old\r\n");
    const std::vector<std::pair<float, std::string>> cases = {
        {1234, "last_msg =  1234"}, {0, "last_msg =  0"}, {65535, "last_msg =  65535"}};
    for (const auto& [newest, line] : cases) {
        StripConfig config = configAt("VELK.003", {});
        writeStripConfig(run, config, newest);
        // The first 11 characters are "last_msg = ", so the rest starts with the blank that the
        // number form puts before the digits: 1234 gives LAST_MSG, "=" and two blanks before 1234.
        // The writer must store this line in the configuration as well.
        EXPECT_EQ(config.lastMsgLine, "LAST_MSG = " + line.substr(11));
        // The first line of the short layout ends in "instructions", so this also pins last_msg to
        // the second line.
        EXPECT_NE(fs.read("VELK.003").find("instructions\r\n" + line + "\r\n"), std::string::npos);
    }
}

TEST_F(ConfigWriterTest, DefaultNameWithEmptyHomeDirGetsCommentedLayout) {
    run.params.homeDir = "";
    fs.write("VELK.001", "old\r\n");
    const std::string bytes = written(configAt("VELK.001", {}), 4711, "VELK.001");
    // 38 bytes hold the first line with its CR LF (33), the empty line (2) and the start of the
    // first comment (3), which is enough to tell the commented layout.
    EXPECT_EQ(bytes.substr(0, 38), "; Velkor configuration VELK.001\r\n\r\n; L");
    // VELK.001 outside the home directory is not the commented one.
    run.params.homeDir = "HOME\\";
    EXPECT_EQ(written(configAt("VELK.001", {}), 4711, "VELK.001").substr(0, 69),
              "; Velkor configuration VELK.001 use VELK.001 for setup instructions\r\n");
}

TEST_F(ConfigWriterTest, ClosesEveryFileFirst) {
    fs.write("MSGS.IDX", "index");
    fs.write("BODY.MSG", "body");
    run.files.openForRecords(mainChannel, "MSGS.IDX", 272);
    run.files.openForLines(secondChannel, "BODY.MSG");
    run.files.openForBytes(reportChannel, "VELK.OUT");
    StripConfig config = configAt("HOME\\VELK.002", {});
    writeStripConfig(run, config, 4711);
    EXPECT_FALSE(run.files.isOpen(mainChannel));
    EXPECT_FALSE(run.files.isOpen(secondChannel));
    EXPECT_FALSE(run.files.isOpen(reportChannel));
    EXPECT_NE(fs.read("HOME/VELK.002"), "old\r\n");
}

// Reading back what was written gives the settings it was written from, with the new
// LAST_MSG; a configuration without sections comes back with one empty section in the
// commented layout.
TEST_F(ConfigWriterTest, WrittenFileReadsBackToItsSettings) {
    run.params.homeDir = "";
    fs.write("CALLS.TXT", crlfLines({"k0xyz", "  w1aw "}));
    // Has what writing does not keep, namely letter case, the comment and LAST_EXT, and what it
    // must keep: blanks inside quotes, the quoted comma and the blank before a percent sign.
    const Lines body = {
        "LAST_MSG = 4700",
        "Strip_Size = 2000",
        "LEFT_ADDR = all %",
        "right_addr =   ww%   ",
        "; dropped on writing",
        "search",
        R"(LOOK_ONE = " Qst " "For Sale",",")",
        R"(STRIP_TYPE = "b" "T")",
        "LAST_EXT = 001",
        "NOSTRIP_LIST = calls.txt",
        "SEARCH",
        R"(look_one = "*")",
        "END_SEARCH",
    };
    const Lines headerOnly = {"LAST_MSG = 4700", "STRIP_SIZE = 2000", "LEFT_ADDR = ALL",
                              "RIGHT_ADDR =", "END_SEARCH"};
    for (const std::string name : {"VELK.001", "VELK.002"}) {
        for (const Lines& lines : {body, headerOnly}) {
            // The second line is spelled differently in the two inputs, Strip_Size and STRIP_SIZE,
            // so it shows which one failed.
            SCOPED_TRACE(name + " holding " + lines[1]);
            const auto first = readConfig(crlfLines(lines), name);
            ASSERT_TRUE(first.has_value());
            // The writer changes its argument, so it gets a copy and first stays as the basis of
            // the expected settings.
            StripConfig config = *first;
            writeStripConfig(run, config, 4711);
            const auto again = readOpened(name);
            ASSERT_TRUE(again.has_value());
            StripConfig expected = *first;
            expected.lastMsg = 4711;
            // Two blanks after "=", as the writer puts them; the line is stored as read, not
            // brought back to the form of the input.
            expected.lastMsgLine = "LAST_MSG =  4711";
            if (expected.sections.empty() && name == "VELK.001") {
                expected.sections.resize(1);
            }
            EXPECT_EQ(*again, expected);
        }
    }
}

TEST_F(ConfigWriterTest, HeaderMissingAKeyIsWrittenAsAnEmptyLine) {
    run.params.homeDir = "";
    const auto first = readConfig(crlfLines({"LAST_MSG = 1", "LAST_MSG = 2", "STRIP_SIZE = 3",
                                             "LEFT_ADDR = A", "; RIGHT_ADDR = B", "END_SEARCH"}),
                                  "VELK.002");
    ASSERT_TRUE(first.has_value());
    StripConfig config = *first;
    writeStripConfig(run, config, 2);
    EXPECT_EQ(fs.read("VELK.002"),
              crlfLines(Lines{"; Velkor configuration VELK.002 use VELK.001 for setup instructions",
                              "last_msg =  2", "strip_size = 3", "left_addr = a", ""} +
                        closing));
    EXPECT_EQ(readOpened("VELK.002"), std::nullopt);
}

// Passes everything on to the file system, but fails the writing after a number of
// writes, or the putting in place of the new file.
TEST_F(ConfigWriterTest, FailedWritingLeavesTheOldFileWhole) {
    for (const bool failCommit : {false, true}) {
        SCOPED_TRACE(failCommit ? "failing commit" : "failing write");
        // Counted per kind of operation: the fourth write fails while the new text is still being
        // written, or the first commit fails when the new file should take the place of the old.
        FaultPlan plan{.failAt = failCommit ? 1u : 4u,
                       .code = FailureCode::diskFull,
                       .failKind = failCommit ? FileOpKind::commitReplace : FileOpKind::writeAt};
        // Only the writer goes through the failing layer. The checks below read the memory file
        // system underneath, so they see what was really left there.
        FaultInjection failing(fs, plan);
        RunState failingRun(failing, console, clock);
        failingRun.params.homeDir = "HOME\\";
        StripConfig config = configAt("HOME\\VELK.001", {qstSection});
        try {
            writeStripConfig(failingRun, config, 4711);
            // Unlike FAIL, this does not leave the test, so the checks on the old file still run.
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::diskFull);
        }
        // Closes what the interrupted writing may have left open before the directory is compared.
        failingRun.files.closeAllQuietly();
        EXPECT_EQ(fs.read("HOME/VELK.001"), "old\r\n");
        EXPECT_EQ(fs.list("HOME"), (std::vector<std::string>{"VELK.001", "VELK.002"}));
    }
}

}  // namespace
}  // namespace velkor::test
