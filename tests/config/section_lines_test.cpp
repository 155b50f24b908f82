/*
 * Tests the parts of a SEARCH section one at a time: splitting a value into its quoted items,
 * reading a file of callsigns, and applying a single key line to a section. The items and the
 * callsigns are cut off at fixed numbers, 5 and 25. A repeated key replaces what was stored
 * before, except that a list file that does not exist leaves the earlier callsigns alone. One test
 * goes through the whole reader to see two sections use the same list.
 */
#include "config/section_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_fixture.hpp"
#include "core/failure.hpp"

namespace velkor::test {
namespace {

using Items = std::vector<Text>;

TEST(ParseQuotedItems, TakesTheTextsBetweenQuotes) {
    // Items are the stretches between one quote and the next, so text between two quoted words
    // counts as well: "B","T" gives B, the comma and T. Stretches that are empty or blank are
    // skipped, and the reading stops at five items. Text before the first quote or after the last
    // one does not count.
    const std::vector<std::pair<std::string, Items>> cases = {
        {R"("QST")", {"QST"}},
        {R"("QST" "SALE")", {"QST", "SALE"}},
        {R"(" QST ")", {" QST "}},
        {R"("A" "B" "C" "D" "E" "F")", {"A", "B", "C", "D", "E"}},
        {R"("B","T")", {"B", ",", "T"}},
        {R"("")", {}},
        {R"("" "B")", {"B"}},
        {R"("   ")", {}},
        {"NO QUOTES", {}},
        {R"(ONE "QUOTE)", {}},
        {R"("B" WORD)", {"B"}},
        {R"(BEFORE "X" AFTER)", {"X"}},
        {R"("A""B")", {"A", "B"}},
        {R"("A"x"B"x"C"x"D"x"E"x"F")", {"A", "X", "B", "X", "C", "X", "D", "X", "E", "X"}},
        {"", {}},
    };
    for (const auto& [value, items] : cases) {
        SCOPED_TRACE("value [" + value + "]");
        // Values reach this from stored lines, which are in upper case.
        EXPECT_EQ(parseQuotedItems(upperCase(value)), items);
    }
}

class SectionLinesTest : public ConfigTest {};

TEST_F(SectionLinesTest, ListFileGivesOneEntryPerLine) {
    // A line that is empty, holds a single blank or begins with a control character gives no
    // entry, but three blanks give an empty entry. What follows the byte 1A is not read.
    const std::vector<std::pair<std::string, Items>> cases = {
        {crlfLines({"K0XYZ", "", "n0call"}), {"K0XYZ", "N0CALL"}},
        {crlfLines({" N0CALL", "   ", "N0ORG  "}), {"N0CALL", "", "N0ORG"}},
        {"", {}},
        {crlfLines({" ", "\tK0XYZ", "\x01N0ORG", "K1ABC"}), {"K1ABC"}},
        {"K0XYZ\r\nLAST", {"K0XYZ", "LAST"}},
        {"K0XYZ\r\n\x1A"
         "N0ORG\r\n",
         {"K0XYZ"}},
    };
    for (const auto& [bytes, entries] : cases) {
        SCOPED_TRACE("file [" + bytes + "]");
        fs.write("CALLS.TXT", bytes);
        EXPECT_EQ(readNostripList(run, "CALLS.TXT"), entries);
        EXPECT_FALSE(run.files.isOpen(secondChannel));
    }
}

TEST_F(SectionLinesTest, ListKeepsTheFirstTwentyFiveEntries) {
    // With the empty entry first, K2 to K25 fill the other 24 places and K26 to K30 are dropped.
    std::vector<std::string> lines = {"   "};  // an empty entry counts among them
    Items expected = {""};
    for (int i = 2; i <= 30; ++i) {
        lines.push_back("K" + std::to_string(i));
        if (i <= maxNostripCalls) {
            expected.push_back("K" + std::to_string(i));
        }
    }
    fs.write("CALLS.TXT", crlfLines(lines));
    EXPECT_EQ(readNostripList(run, "CALLS.TXT"), expected);
    // The channel must be closed even though the list still had lines left when the limit was
    // reached.
    EXPECT_FALSE(run.files.isOpen(secondChannel));
}

TEST_F(SectionLinesTest, ListFileInSubdirectory) {
    fs.write("LISTS/CALLS.TXT", crlfLines({"k0xyz"}));
    EXPECT_EQ(readNostripList(run, "LISTS\\CALLS.TXT"), Items{"K0XYZ"});
}

TEST_F(SectionLinesTest, NostripListLineReadsOnlyAnExistingFile) {
    fs.write("CALLS.TXT", crlfLines({"K0XYZ"}));
    SearchSection section;
    applySectionLine(run, section, SectionKey::nostripList, "NOSTRIP_LIST = CALLS.TXT",
                     "CALLS.TXT");
    EXPECT_EQ(section.nostripCalls, Items{"K0XYZ"});
    // A later line naming no existing file replaces the stored line only.
    for (const Text& name : {Text("MISSING.TXT"), Text(""), Text("NODIR\\CALLS.TXT")}) {
        // A missing file, an empty name and a missing directory are treated alike: no failure and
        // no message.
        applySectionLine(run, section, SectionKey::nostripList, "NOSTRIP_LIST = " + name, name);
        EXPECT_EQ(section.nostripListLine, "NOSTRIP_LIST = " + name);
        EXPECT_EQ(section.nostripCalls, Items{"K0XYZ"});
    }
    EXPECT_EQ(transcript.str(), "");
}

TEST_F(SectionLinesTest, SectionKeyLinesReplaceEarlierOnes) {
    SearchSection section;
    applySectionLine(run, section, SectionKey::lookOne, R"(LOOK_ONE = "A" "B")", R"("A" "B")");
    applySectionLine(run, section, SectionKey::lookOne, R"(LOOK_ONE = "C")", R"("C")");
    // A value without quotes is stored as a line but gives no items, so typeItems stays empty in
    // the expected section.
    applySectionLine(run, section, SectionKey::stripType, "STRIP_TYPE = NONE", "NONE");
    // LAST_EXT is accepted and changes nothing in the section.
    applySectionLine(run, section, SectionKey::lastExt, "LAST_EXT = 5", "5");
    SearchSection expected;
    expected.lookOneLine = R"(LOOK_ONE = "C")";
    expected.subjectItems = {"C"};
    expected.stripTypeLine = "STRIP_TYPE = NONE";
    EXPECT_EQ(section, expected);
}

TEST_F(SectionLinesTest, TwoSectionsNamingOneListBothGetItsCalls) {
    fs.write("CALLS.TXT", crlfLines({"K0XYZ"}));
    const std::string section = "SEARCH\r\nNOSTRIP_LIST = calls.txt\r\n";
    // The addresses are empty, but their lines are still needed: the sections start only after
    // four key lines.
    const auto config =
        readConfig(crlfLines({"LAST_MSG = 1", "STRIP_SIZE = 2", "LEFT_ADDR =", "RIGHT_ADDR ="}) +
                   section + section + "END_SEARCH\r\n");
    ASSERT_TRUE(config.has_value());
    ASSERT_EQ(config->sections.size(), 2u);
    EXPECT_EQ(config->sections[0].nostripCalls, Items{"K0XYZ"});
    EXPECT_EQ(config->sections[1].nostripCalls, Items{"K0XYZ"});
}

TEST_F(SectionLinesTest, ListNamingNoPlainFile) {
    fs.makeDir("CALLS.TXT");  // a directory: no plain file, so no list is read
    SearchSection section;
    applySectionLine(run, section, SectionKey::nostripList, "NOSTRIP_LIST = CALLS.TXT",
                     "CALLS.TXT");
    EXPECT_TRUE(section.nostripCalls.empty());
    // Read directly, a missing list is the missing-file failure.
    try {
        // applySectionLine looks for a plain file before it reads. readNostripList does not, so a
        // caller using it directly must expect the failure.
        readNostripList(run, "MISSING.TXT");
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::fileNotFound);
    }
}

}  // namespace
}  // namespace velkor::test
