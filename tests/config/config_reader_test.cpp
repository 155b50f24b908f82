#include "config/config_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_fixture.hpp"
#include "core/failure.hpp"

namespace velkor::test {
namespace {

const std::vector<std::string> header = {"LAST_MSG = 100", "STRIP_SIZE = 2000", "LEFT_ADDR = ALL",
                                         "RIGHT_ADDR = WW"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The settings of the smallest good file, without sections.
StripConfig headerOnly() {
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

struct HeaderCase {
    std::string line;
    HeaderKey key;       // the key whose settings are checked
    float number = 0;    // lastMsg or stripSize
    std::string addr;    // leftAddr or rightAddr
    bool exact = false;  // leftExact or rightExact
    std::string stored;  // the key's stored line; empty when the line is ignored
};

struct HeaderSettings {
    float number = 0;
    std::string addr;
    bool exact = false;
    std::string stored;
    bool operator==(const HeaderSettings&) const = default;
};

void PrintTo(const HeaderSettings& s, std::ostream* os) {
    *os << "{" << s.number << ", [" << s.addr << "], " << s.exact << ", [" << s.stored << "]}";
}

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
        {"\tLAST_MSG = 5", HeaderKey::lastMsg, 0, "", false, ""},
        {"SEARCH", HeaderKey::lastMsg, 0, "", false, ""},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE("line [" + c.line + "]");
        // Four key lines of another key follow, so the header ends whether or not the
        // line counts; a fourth one left over falls into the sections phase.
        const std::string padding = c.key == HeaderKey::lastMsg ? "STRIP_SIZE = 7" : "LAST_MSG = 7";
        const auto config =
            readConfig(crlfLines({c.line, padding, padding, padding, padding, "END_SEARCH"}));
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
        run.files.closeAll();
    }
    EXPECT_EQ(transcript.str(), "");
}

TEST_F(ConfigTest, EmptyFileFailsReadingItsFirstLine) {
    try {
        readConfig("");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::inputPastEnd);
    }
}

TEST_F(ConfigTest, RepeatedHeaderKeyEndsTheHeaderEarly) {
    const auto config = readConfig(crlfLines({"LAST_MSG = 1", "LAST_MSG = 100", "STRIP_SIZE = 2000",
                                              "LEFT_ADDR = ALL", "RIGHT_ADDR = WW", "END_SEARCH"}));
    ASSERT_TRUE(config.has_value());
    StripConfig expected = headerOnly();
    expected.rightAddr = "";
    expected.rightAddrLine = "";
    EXPECT_EQ(*config, expected);
}

TEST_F(ConfigTest, SectionLinesOutsideTheSectionsPhaseAreIgnored) {
    const auto config = readConfig(crlfLines({
        "SEARCH",
        "LOOK_ONE = \"EARLY\"",
        "LAST_MSG = 100",
        "STRIP_SIZE = 2000",
        "LEFT_ADDR = ALL",
        "RIGHT_ADDR = WW",
        "LOOK_ONE = \"BEFORE FIRST SEARCH\"",
        "STRIP_TYPE = \"B\"",
        "LAST_MSG = 5",
        "SEARCH",
        "LAST_MSG = 6",
        "STRIP_TYPE = \"P\"",
        "LAST_EXT = 123",
        "END_SEARCH",
        "LOOK_ONE = \"AFTER THE END\"",
        "SEARCH",
    }));
    ASSERT_TRUE(config.has_value());
    StripConfig expected = headerOnly();
    expected.sections.resize(1);
    expected.sections[0].stripTypeLine = "STRIP_TYPE = \"P\"";
    expected.sections[0].typeItems = {"P"};
    EXPECT_EQ(*config, expected);
}

TEST_F(ConfigTest, FiftyFirstSearchEndsTheReading) {
    std::vector<std::string> lines = header;
    for (int i = 1; i <= 51; ++i) {
        lines.push_back("  search");
        lines.push_back("LOOK_ONE = \"S" + std::to_string(i) + "\"");
    }
    // Never read: the reading has ended and the file needs no END_SEARCH.
    lines.push_back("junk");
    const auto config = readConfig(crlfLines(lines));
    ASSERT_TRUE(config.has_value());
    ASSERT_EQ(config->sections.size(), 50u);
    EXPECT_EQ(config->sections[49].subjectItems, std::vector<Text>{"S50"});
    EXPECT_FALSE(run.files.isOpen(mainChannel));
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
        "NOSTRIP_LIST = CALLS.TXT",
        "NOSTRIP_LIST = MISSING.TXT",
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
    // The missing list file keeps the callsigns of the earlier line; the line is replaced.
    second.nostripListLine = "NOSTRIP_LIST = MISSING.TXT";
    second.nostripCalls = {"K0XYZ", "N0CALL"};
    second.missingNostripList = "MISSING.TXT";  // said by the driver
    expected.sections = {first, second};
    EXPECT_EQ(*config, expected);
    EXPECT_FALSE(run.files.isOpen(secondChannel));
}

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
    EXPECT_EQ(keyValue("KEY = " + std::string(50, 'X'), -1), std::string(50, 'X'));
    EXPECT_EQ(keyValue("KEY = " + std::string(50, 'X'), 40), std::string(39, 'X'));
    EXPECT_EQ(keyValue("  NO EQUALS  ", 40), "NO EQUALS");
    EXPECT_EQ(keyValue("KEY=", 40), "");
}

}  // namespace
}  // namespace velkor::test
