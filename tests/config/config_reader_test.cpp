#include "config/config_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config_fixture.hpp"
#include "core/failure.hpp"

namespace velkor {

void PrintTo(const BadConfigLine& line, std::ostream* os) {
    *os << "{line " << line.number << ", [" << line.text << "], reason "
        << static_cast<int>(line.reason) << "}";
}

namespace test {
namespace {

// Four key lines, just enough to complete a header. headerOnly holds the settings they lead to, so
// the two must be changed together.
const std::vector<std::string> header = {"LAST_MSG = 100", "STRIP_SIZE = 2000", "LEFT_ADDR = ALL",
                                         "RIGHT_ADDR = WW"};

// The left list comes in by value and is extended in place, so a shared list such as header stays
// as it is. A bare braced list cannot be an operand in C++, so callers spell out the vector type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The settings of the smallest good file, without sections.
StripConfig headerOnly() {
    // The exact flags and the sections keep their defaults. The path is the name readConfig uses
    // when a test gives none.
    StripConfig config;
    config.configPath = "VELK.001";
    config.lastMsg = 100;
    config.stripSize = 2000;
    config.leftAddr = "ALL";
    config.rightAddr = "WW";
    config.lastMsgLine = "LAST_MSG = 100";
    config.stripSizeLine = "STRIP_SIZE = 2000";
    config.leftAddrLine = "LEFT_ADDR = ALL";
    config.rightAddrLine = "RIGHT_ADDR = WW";
    return config;
}

enum class HeaderKey { lastMsg, stripSize, leftAddr, rightAddr };

// One row of the table: a header line and what it must leave behind. Rows are filled by position,
// so the order of the fields matters. Number keys leave addr and exact at their defaults; address
// keys leave number at 0.
struct HeaderCase {
    std::string line;
    HeaderKey key;       // the key whose settings are checked
    float number = 0;    // lastMsg or stripSize
    std::string addr;    // leftAddr or rightAddr
    bool exact = false;  // leftExact or rightExact
    std::string stored;  // the key's stored line; empty when the line is ignored
};

// The settings of one key in a common shape, so that number keys and address keys go through the
// same comparison. The floats are compared exactly, which works because the expected numbers are
// small and whole.
struct HeaderSettings {
    float number = 0;
    std::string addr;
    bool exact = false;
    std::string stored;
    bool operator==(const HeaderSettings&) const = default;
};

// GoogleTest finds this function through the namespace of its argument and prints both sides of a
// failed comparison with it. The square brackets make blanks at the ends of a text visible.
void PrintTo(const HeaderSettings& s, std::ostream* os) {
    *os << "{" << s.number << ", [" << s.addr << "], " << s.exact << ", [" << s.stored << "]}";
}

// Fields that a key does not have get the values a table row gives them, 0, empty or false, so
// they cannot cause a mismatch.
HeaderSettings settingsOf(const StripConfig& c, HeaderKey key) {
    switch (key) {
        case HeaderKey::lastMsg:
            return {c.lastMsg, "", false, c.lastMsgLine};
        case HeaderKey::stripSize:
            return {c.stripSize, "", false, c.stripSizeLine};
        case HeaderKey::leftAddr:
            return {0, c.leftAddr, c.leftExact, c.leftAddrLine};
        case HeaderKey::rightAddr:
            return {0, c.rightAddr, c.rightExact, c.rightAddrLine};
    }
    // Not reached for the four named keys; it gives the path after the switch a return value.
    return {};
}

TEST_F(ConfigTest, HeaderLinesGiveTheirValuesAndStoredLines) {
    const std::string fortyFive = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQR%";
    const std::vector<HeaderCase> cases = {
        {"last_msg = 1234", HeaderKey::lastMsg, 1234, "", false, "LAST_MSG = 1234"},
        {"LAST_MSG=1234 ; my note", HeaderKey::lastMsg, 1234, "", false, "LAST_MSG=1234 ; MY NOTE"},
        {"LAST_MSG 1234", HeaderKey::lastMsg, 0, "", false, "LAST_MSG 1234"},
        {"LAST_MSGS = 77", HeaderKey::lastMsg, 77, "", false, "LAST_MSGS = 77"},
        {"LAST_MSG = 12 34", HeaderKey::lastMsg, 1234, "", false, "LAST_MSG = 12 34"},
        {"LAST_MSG = abc", HeaderKey::lastMsg, 0, "", false, "LAST_MSG = ABC"},
        {"  Strip_Size = 2000", HeaderKey::stripSize, 2000, "", false, "STRIP_SIZE = 2000"},
        {"STRIP_SIZE = 5E2  ", HeaderKey::stripSize, 500, "", false, "STRIP_SIZE = 5E2  "},
        {"LEFT_ADDR = all%", HeaderKey::leftAddr, 0, "ALL", true, "LEFT_ADDR = ALL%"},
        {"LEFT_ADDR = ALL %", HeaderKey::leftAddr, 0, "ALL ", true, "LEFT_ADDR = ALL %"},
        {"LEFT_ADDR = %", HeaderKey::leftAddr, 0, "", true, "LEFT_ADDR = %"},
        {"LEFT_ADDR =", HeaderKey::leftAddr, 0, "", false, "LEFT_ADDR ="},
        {"left_addr =   ww   ", HeaderKey::leftAddr, 0, "WW", false, "LEFT_ADDR =   WW   "},
        {"LEFT_ADDR = A=B", HeaderKey::leftAddr, 0, "A=B", false, "LEFT_ADDR = A=B"},
        {"LEFT_ADDR = w%w", HeaderKey::leftAddr, 0, "W%W", false, "LEFT_ADDR = W%W"},
        // The 40 characters are counted before the blanks after "=" are removed.
        {"LEFT_ADDR =" + std::string(35, ' ') + "ABCDEFGH", HeaderKey::leftAddr, 0, "ABCDE", false,
         "LEFT_ADDR =" + std::string(35, ' ') + "ABCDEFGH"},
        {"RIGHT_ADDR = " + fortyFive, HeaderKey::rightAddr, 0, fortyFive.substr(0, 39), false,
         "RIGHT_ADDR = " + fortyFive},
        {"RIGHT_ADDR = " + fortyFive.substr(6), HeaderKey::rightAddr, 0, fortyFive.substr(6, 38),
         true, "RIGHT_ADDR = " + fortyFive.substr(6)},
        {"RIGHT_ADDR", HeaderKey::rightAddr, 0, "RIGHT_ADDR", false, "RIGHT_ADDR"},
        {"; LAST_MSG = 5", HeaderKey::lastMsg, 0, "", false, ""},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE("line [" + c.line + "]");
        // Key lines of another key follow, so that the header ends with its fourth.
        const std::string padding = c.key == HeaderKey::lastMsg ? "STRIP_SIZE = 7" : "LAST_MSG = 7";
        std::vector<std::string> lines = {c.line, padding, padding, padding};
        if (c.stored.empty()) {
            lines.push_back(padding);  // the line does not count
        }
        lines.push_back("END_SEARCH");
        const auto config = readConfig(crlfLines(lines));
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(settingsOf(*config, c.key),
                  (HeaderSettings{c.number, c.addr, c.exact, c.stored}));
    }
}

TEST_F(ConfigTest, SmallestGoodFileGivesConfigWithoutSections) {
    const auto config = readConfig(crlfLines(header + std::vector<std::string>{"END_SEARCH"}));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(*config, headerOnly());
    EXPECT_FALSE(run.files.isOpen(mainChannel));
    EXPECT_EQ(transcript.str(), "");
}

TEST_F(ConfigTest, FileEndingBeforeEndSearchIsBad) {
    // The second case drops the last two bytes, its CR LF. The byte 1A ends the reading as the end
    // of the file would, so the END_SEARCH behind it does not count; it is a literal of its own
    // because the hex escape would otherwise take in the E.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fourth key line last", crlfLines(header)},
        {"fourth key line last, no line end",
         crlfLines(header).substr(0, crlfLines(header).size() - 2)},
        {"three key lines", crlfLines({"LAST_MSG = 1", "LAST_MSG = 2", "STRIP_SIZE = 3"})},
        {"END_SEARCH inside the header", crlfLines({"LAST_MSG = 1", "END_SEARCH"})},
        {"sections without END_SEARCH",
         crlfLines(header + std::vector<std::string>{"SEARCH", "LOOK_ONE = \"A\"", "SEARCH"})},
        {"END_SEARCH after an end-of-file mark",
         crlfLines(header + std::vector<std::string>{"SEARCH"}) + "\x1A" + "END_SEARCH\r\n"},
        {"only comments", crlfLines({"; LAST_MSG = 1", ""})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readConfig(bytes), std::nullopt);
        // Closes whatever a rejected file left open, so that the next case can open its file on
        // the main channel.
        run.files.closeAll();
    }
    EXPECT_EQ(transcript.str(), "");
}

// An empty file is not merely an incomplete one: reading the first line fails with an exception,
// whereas a file of comments gives no configuration.
TEST_F(ConfigTest, EmptyFileFailsReadingItsFirstLine) {
    try {
        readConfig("");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::inputPastEnd);
    }
}

TEST_F(ConfigTest, RepeatedHeaderKeyEndsTheHeaderEarly) {
    const auto config =
        readConfig(crlfLines({"LAST_MSG = 1", "LAST_MSG = 100", "STRIP_SIZE = 2000",
                              "LEFT_ADDR = ALL", "; RIGHT_ADDR = WW", "END_SEARCH"}));
    ASSERT_TRUE(config.has_value());
    StripConfig expected = headerOnly();
    expected.rightAddr = "";
    expected.rightAddrLine = "";
    EXPECT_EQ(*config, expected);
}

// Blank lines (spaces, tabs, CR) and comments (';' after spaces and tabs) pass without a
// word, before, between and after the keys; LAST_EXT is taken and has no effect.
TEST_F(ConfigTest, BlankLinesAndCommentsPassEverywhere) {
    const auto config = readConfig(crlfLines({
        "; my own note",
        " \t ",
        "LAST_MSG = 100",
        "\t; a tabbed comment",
        "STRIP_SIZE = 2000",
        "LEFT_ADDR = ALL",
        "RIGHT_ADDR = WW",
        "",
        "SEARCH",
        "  ;",
        "STRIP_TYPE = \"P\"",
        "LAST_EXT = 123",
        "END_SEARCH",
        "\r",
        "; after the end",
    }));
    ASSERT_TRUE(config.has_value());
    StripConfig expected = headerOnly();
    expected.sections.resize(1);
    expected.sections[0].stripTypeLine = "STRIP_TYPE = \"P\"";
    expected.sections[0].typeItems = {"P"};
    EXPECT_EQ(*config, expected);
}

// A line that the reader passes over and that a rewrite would drop makes the file
// malformed: the first such line is told, once the file has been read to its end.
TEST_F(ConfigTest, LinesPassedOverMakeTheFileMalformed) {
    using Lines = std::vector<std::string>;
    const Lines section = {"SEARCH", "LOOK_ONE = \"*\"", "STRIP_TYPE = \"B\""};
    Lines fiftyOne = header;
    for (int i = 0; i < 51; ++i) {
        fiftyOne = fiftyOne + section;
    }
    fiftyOne.push_back("END_SEARCH");
    const struct {
        const char* what;
        Lines lines;
        BadConfigLine bad;
    } cases[] = {
        {"an unknown word among the sections",
         header + Lines{"SERCH", "LOOK_ONE = \"*\"", "END_SEARCH"},
         {5, "SERCH", BadLineReason::notAKey}},
        {"a mistyped section key",
         header + section + Lines{"STRIP_TYP = \"P\"", "END_SEARCH"},
         {8, "STRIP_TYP = \"P\"", BadLineReason::notAKey}},
        {"an unknown word in the header",
         Lines{"LAST_MSG = 1", "  SIZE = 5"} + header,
         {2, "  SIZE = 5", BadLineReason::notAKey}},
        {"a header key indented with a tab",
         Lines{"\tLAST_MSG = 5"} + header,
         {1, "\tLAST_MSG = 5", BadLineReason::tabBeforeKey}},
        {"a section key indented with blanks and a tab",
         header + Lines{"SEARCH", "  \tLOOK_ONE = \"*\"", "END_SEARCH"},
         {6, "  \tLOOK_ONE = \"*\"", BadLineReason::tabBeforeKey}},
        {"SEARCH among the header lines",
         Lines{"LAST_MSG = 1", "search"} + header,
         {2, "search", BadLineReason::sectionsKeyInHeader}},
        {"END_SEARCH among the header lines",
         Lines{"LAST_MSG = 1", "END_SEARCH"},
         {2, "END_SEARCH", BadLineReason::sectionsKeyInHeader}},
        {"a section key among the header lines",
         Lines{"NOSTRIP_LIST = X.LST"} + header,
         {1, "NOSTRIP_LIST = X.LST", BadLineReason::sectionsKeyInHeader}},
        {"a section key before the first SEARCH",
         header + Lines{"LOOK_ONE = \"EARLY\"", "SEARCH", "END_SEARCH"},
         {5, "LOOK_ONE = \"EARLY\"", BadLineReason::beforeFirstSearch}},
        {"LAST_EXT before the first SEARCH",
         header + Lines{"LAST_EXT = 1", "END_SEARCH"},
         {5, "LAST_EXT = 1", BadLineReason::beforeFirstSearch}},
        {"a fifth header line after a repeated LAST_MSG",
         Lines{"LAST_MSG = 1"} + header + Lines{"END_SEARCH"},
         {5, "RIGHT_ADDR = WW", BadLineReason::headerKeyInSections}},
        {"a header key inside a section",
         header + section + Lines{"last_msg = 6", "END_SEARCH"},
         {8, "last_msg = 6", BadLineReason::headerKeyInSections}},
        {"the 51st SEARCH", fiftyOne, {155, "SEARCH", BadLineReason::beyondLastSection}},
        {"a key after END_SEARCH",
         header + Lines{"END_SEARCH", "", "LOOK_ONE = \"LATE\""},
         {7, "LOOK_ONE = \"LATE\"", BadLineReason::afterEndSearch}},
        {"a second END_SEARCH",
         header + Lines{"END_SEARCH", "END_SEARCH"},
         {6, "END_SEARCH", BadLineReason::afterEndSearch}},
        {"the first of two bad lines, in a file without END_SEARCH",
         header + Lines{"SERCH", "SEARCH", "XX"},
         {5, "SERCH", BadLineReason::notAKey}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs.write("VELK.001", crlfLines(c.lines));
        const ConfigReading reading = readReading("VELK.001");
        EXPECT_EQ(reading.config, std::nullopt);
        EXPECT_EQ(reading.badLine, c.bad);
        run.files.closeAll();
    }
    EXPECT_EQ(transcript.str(), "");
}

TEST(BadConfigLine, SaysWhichLineAndWhy) {
    EXPECT_EQ(describeBadLine({12, "SERCH", BadLineReason::notAKey}),
              "line 12: \"SERCH\" is no key of a configuration file, and a rewrite would drop it; "
              "a comment begins with ';' (nothing was stripped, and the file is not rewritten)");
    // Control bytes are shown, not sent to the terminal; a long line is cut.
    EXPECT_EQ(describeBadLine(
                  {3, "\tLAST_MSG\x1B[2J" + std::string(60, 'x'), BadLineReason::tabBeforeKey}),
              "line 3: \"\\tLAST_MSG\\x1B[2J" + std::string(47, 'x') +
                  "...\" begins with a tab, so its key is not read, and a rewrite would drop it; "
                  "indent a key with spaces only (nothing was stripped, and the file is not "
                  "rewritten)");
}

TEST_F(ConfigTest, FileWithSectionsAndListsIsReadWhole) {
    fs.write("CALLS.TXT", crlfLines({"k0xyz", "", " n0call  "}));
    const auto config = readConfig(crlfLines({
        "; Velkor configuration VELK.001",
        "",
        "  Last_Msg = 4700",
        "STRIP_SIZE = 2000 ; bytes",
        "LEFT_ADDR = all%",
        "RIGHT_ADDR = ww",
        "",
        "search",
        "; comment",
        "look_one = \"QST\" \"For Sale\"  ",
        "STRIP_TYPE = \"b\",\"t\"",
        "LAST_EXT = 001",
        "NOSTRIP_LIST = calls.txt",
        "",
        "SEARCH",
        "LOOK_ONE = \"*\"",
        "LOOK_ONE = \"WX\"",
        "STRIP_TYPE = \"*\"",
        "NOSTRIP_LIST = MISSING.TXT",
        "NOSTRIP_LIST = CALLS.TXT",
        "END_SEARCH",
    }));
    ASSERT_TRUE(config.has_value());
    StripConfig expected;
    expected.configPath = "VELK.001";
    expected.lastMsg = 4700;
    expected.stripSize = 2000;
    expected.leftAddr = "ALL";
    expected.leftExact = true;
    expected.rightAddr = "WW";
    expected.lastMsgLine = "LAST_MSG = 4700";
    expected.stripSizeLine = "STRIP_SIZE = 2000 ; BYTES";
    expected.leftAddrLine = "LEFT_ADDR = ALL%";
    expected.rightAddrLine = "RIGHT_ADDR = WW";
    SearchSection first;
    first.lookOneLine = "LOOK_ONE = \"QST\" \"FOR SALE\"  ";
    first.subjectItems = {"QST", "FOR SALE"};
    first.stripTypeLine = "STRIP_TYPE = \"B\",\"T\"";
    first.typeItems = {"B", ",", "T"};
    first.nostripListLine = "NOSTRIP_LIST = CALLS.TXT";
    first.nostripCalls = {"K0XYZ", "N0CALL"};
    SearchSection second;
    second.lookOneLine = "LOOK_ONE = \"WX\"";
    second.subjectItems = {"WX"};
    second.stripTypeLine = "STRIP_TYPE = \"*\"";
    second.typeItems = {"*"};
    // The last NOSTRIP_LIST line decides: a missing list before it does not count.
    second.nostripListLine = "NOSTRIP_LIST = CALLS.TXT";
    second.nostripCalls = {"K0XYZ", "N0CALL"};
    expected.sections = {first, second};
    EXPECT_EQ(*config, expected);
    EXPECT_FALSE(run.files.isOpen(secondChannel));
}

// The last NOSTRIP_LIST line of a section naming a file that does not exist abandons the
// whole configuration, once the file has been read well; a malformed file is told first.
TEST_F(ConfigTest, MissingNostripListAbandonsTheConfiguration) {
    using Lines = std::vector<std::string>;
    fs.write("CALLS.TXT", "K0XYZ\r\n");
    const Lines good = {"SEARCH", "NOSTRIP_LIST = CALLS.TXT"};
    const Lines missing = {"SEARCH", "NOSTRIP_LIST = CALLS.TXT", "NOSTRIP_LIST = gone.lst"};
    const Lines lines = header + good + missing + Lines{"END_SEARCH"};
    try {
        readConfig(crlfLines(lines));
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::fileNotFound);
        EXPECT_EQ(failure.path(), "GONE.LST");
        EXPECT_EQ(failure.detail().reason,
                  "no such file, the no-strip list of search section 2 (NOSTRIP_LIST), so "
                  "nothing of this configuration was stripped");
    }
    run.files.closeAll();
    fs.write("VELK.002", crlfLines(lines + Lines{"JUNK"}));
    EXPECT_EQ(readReading("VELK.002").badLine,
              (BadConfigLine{11, "JUNK", BadLineReason::afterEndSearch}));
    run.files.closeAll();
    // An empty value names no file; the list of the line before it stays.
    const auto emptied =
        readConfig(crlfLines(header + good + Lines{"NOSTRIP_LIST =", "END_SEARCH"}));
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(emptied->sections[0].nostripCalls, std::vector<Text>{"K0XYZ"});
}

// Every configuration the README, the manual page and the formats' notes show is good.
TEST_F(ConfigTest, ExamplesOfTheDocumentationAreGood) {
    int examples = 0;
    for (const char* doc : {"README.md", "doc/velkor.1", "doc/formats.md"}) {
        std::ifstream in(std::string(VELKOR_SOURCE_DIR) + "/" + doc);
        ASSERT_TRUE(in) << doc;
        std::vector<std::string> example;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("LAST_MSG")) {
                example.clear();
            }
            example.push_back(line);
            if (line.starts_with("END_SEARCH")) {
                SCOPED_TRACE(std::string(doc) + ": " + example.front());
                fs.write("CALLS.LST", "N0CALL\r\n");
                for (std::string& l : example) {  // the example's list is there
                    if (const auto at = l.find("NOSTRIP_LIST = "); at != std::string::npos) {
                        l = l.substr(0, at) + "NOSTRIP_LIST = CALLS.LST";
                    }
                }
                const ConfigReading reading =
                    (fs.write("VELK.001", crlfLines(example)), readReading("VELK.001"));
                EXPECT_TRUE(reading.config.has_value());
                EXPECT_EQ(reading.badLine, std::nullopt);
                ++examples;
            }
        }
    }
    EXPECT_GE(examples, 3);
}

// Both readings go through the same run state, so this shows that the first leaves nothing behind
// that changes the second.
TEST_F(ConfigTest, SameFileReadAgainGivesTheSameConfig) {
    fs.write("VELK.002", crlfLines(header + std::vector<std::string>{"SEARCH", "LOOK_ONE = \"A\"",
                                                                     "END_SEARCH"}));
    const auto first = readOpened("VELK.002");
    const auto second = readOpened("VELK.002");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->configPath, "VELK.002");
}

TEST(KeyValue, CutsBeforeTrimming) {
    EXPECT_EQ(keyValue("KEY =  A  B  ", -1), "A  B");
    // A limit of -1 means no cut, so all 50 letters stay. With 40, the blank after "=" takes one
    // place and 39 letters remain.
    EXPECT_EQ(keyValue("KEY = " + std::string(50, 'X'), -1), std::string(50, 'X'));
    EXPECT_EQ(keyValue("KEY = " + std::string(50, 'X'), 40), std::string(39, 'X'));
    EXPECT_EQ(keyValue("  NO EQUALS  ", 40), "NO EQUALS");
    EXPECT_EQ(keyValue("KEY=", 40), "");
}

}  // namespace
}  // namespace test
}  // namespace velkor
