// Whole runs that strip: the exact bytes of bodies, index, configuration files, report,
// log and transcript after a run with a fixed clock.
#include <gtest/gtest.h>

#include "harness/memory_run.hpp"
#include "support/message_base.hpp"

namespace velkor::test {
namespace {

// Hop 1 gives "R:261211/0112Z 4001@K1ABC.#WMA.MA.USA.NOAM" and CR LF, 44 bytes. Hops 1 to 9 have
// the same length, so sizes follow by multiplying; the day is 10 + hop.
std::string routing(int hop) {
    return "R:2612" + std::to_string(10 + hop) + "/0" + std::to_string(hop % 10) + "12Z " +
           std::to_string(4000 + hop) + "@K" + std::to_string(hop) + "ABC.#WMA.MA.USA.NOAM\r\n";
}

// Counts down, so that routing(1) comes last, as the originating line that stripping keeps:
// stack(3) is hops 3, 2, 1 and 132 bytes.
std::string stack(int lines) {
    std::string text;
    for (int hop = lines; hop >= 1; --hop) {
        text += routing(hop);
    }
    return text;
}

// The empty line at the start ends the block of routing lines.
const std::string bulletin = "\r\nThe club meets on Friday at 1900 local.\r\n73 de N0ORG\r\n";

// The values stand in small letters, while the expected count lines and report carry N0BBS in
// capitals.
const std::string parms =
    "BB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\nBB_HIER_ADDR = "
    "#NCA.CA.USA.NOAM\r\n";

std::string shortConfig(const std::string& header, const std::string& sections) {
    return header + sections + "END_SEARCH\r\n";
}

// LAST_MSG = 0 is below the message numbers used with it, so none counts as already checked.
const std::string header = "LAST_MSG = 0\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n";

std::string statusLine(const std::string& name) {
    return "SRV>:Velkor V2.12D processing " + name + " started          \n";
}

// A one-digit count makes 31 + 1 + 17 + 30 = 79 columns, so the cut takes nothing; a second digit
// would cost one trailing blank.
std::string closingLine(const std::string& count) {
    return ("SRV>:Velkor ran at (14:05:33)  " + count + " Files processed " + std::string(30, ' '))
               .substr(0, 79) +
           "\n";
}

// subject is the LOOK_ONE text that matched, not the subject of the message. The empty line at the
// end lets entries be joined in the order the run writes them.
std::string entry(int headers, int number, const std::string& file, const std::string& subject,
                  const std::string& type, bool countLine = false) {
    return "Velkor removed  " + std::to_string(headers) +
           (headers == 1 ? "  header from msg. #" : "  headers from msg. #") +
           std::to_string(number) + " at 14:05:33 on 12-22-2026\r\nVelkor file " + file +
           " Address ( @ ) Match #1 ( " + subject + " ) Type(s) ( " + type + " )\r\n" +
           (countLine ? "Velkor added  1  header with strip count, left originating\r\n" : "") +
           "\r\n";
}

const std::string reportHead = "SP N0BBS < N0BBS\r\nVelkor report >\r\n\r\n";

// Gives a test its own home in memory: write lays down parameters and messages, the test adds
// configuration files, run returns the transcript, and the other results are read back from files.
class StrippingRun : public ::testing::Test {
protected:
    // Can be called again within a test to put bodies and index back; configuration files and the
    // report stay as the last run left them.
    void write(const std::vector<Message>& messages) {
        files.write("PARMS.BB", parms);
        writeMessageBase(files, messages, "msgs.idx", "msg");
        indexBefore = files.read("msgs.idx");
    }
    std::string run(std::vector<std::string> arguments) {
        return runInMemory(files, {arguments}).transcript;
    }
    std::string body(int number) { return files.read("msg/" + bodyFileName(number)); }

    std::unique_ptr<MemoryFileSystem> home = memoryHomeOn();
    MemoryFileSystem& files = *home;
    std::string indexBefore;
};

// Record 812 holds message 4711 with eight routing lines; the scan starts there and
// stops at record 811, a message the last run already checked.
TEST_F(StrippingRun, RoadOfOneBulletin) {
    std::vector<Message> messages;
    // These 810 messages fill records 2 to 811, as the first message sits in record 2, so 4711
    // lands in record 812. They have no body files, and their numbers are below LAST_MSG = 4700.
    for (int number = 3890; number < 4700; ++number) {
        messages.push_back({.number = number, .writeBody = false});
    }
    std::string text = stack(8) + bulletin;
    // Pads the body to exactly 3000 bytes, the 2 being the CR LF after the x's, which puts it
    // above STRIP_SIZE = 2000.
    text += std::string(3000 - text.size() - 2, 'x') + "\r\n";
    messages.push_back({.number = 4711, .body = text});
    write(messages);
    files.write("VELK.001",
                "LAST_MSG = 4700\r\nSTRIP_SIZE = 2000\r\nLEFT_ADDR =\r\n"
                "RIGHT_ADDR =\r\nSEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\n"
                "END_SEARCH\r\n");
    // Stops the test at once if the record count is off, since the checks below address record
    // 812.
    ASSERT_EQ(indexBefore.size(), lengthOfRecords(812));

    EXPECT_EQ(run({}), statusLine("VELK.001") + closingLine("1"));

    // Seven of the eight 44-byte lines go, leaving 3000 - 308 = 2692 bytes, the size the index
    // must then hold.
    const std::string stripped = routing(1) + text.substr(stack(8).size());
    EXPECT_EQ(body(4711), stripped);
    const std::string index = files.read("msgs.idx");
    EXPECT_EQ(sizeFieldOf(recordBytes(index, 812)), encodeSize(static_cast<int>(stripped.size())));
    // Patches the size field in the copy taken before the run, so that comparing the whole index
    // shows a change anywhere else.
    std::string expectedIndex = indexBefore;
    putSizeField(expectedIndex, 812, static_cast<int>(stripped.size()));
    EXPECT_EQ(index, expectedIndex);  // and not a byte else
    EXPECT_EQ(files.read("VELK.OUT"), reportHead + entry(7, 4711, "VELK.001", "*", "B"));
    EXPECT_NE(files.read("VELK.001").find("\r\nlast_msg =  4711\r\n"), std::string::npos);
}

// Each configuration matches one message, and SALE finds "For sale" whatever the case. Options h
// and l bring the count line and the log.
TEST_F(StrippingRun, TwoConfigurationsBothStripWithLog) {
    write({{.number = 201, .subject = "Club NEWS", .body = stack(3) + bulletin},
           {.number = 202, .from = "K1ABC", .subject = "For sale", .body = stack(4) + bulletin}});
    files.write("VELK.001", shortConfig(header,
                                        "SEARCH\r\nLOOK_ONE = \"NEWS\"\r\n"
                                        "STRIP_TYPE = \"B\"\r\n"));
    files.write("VELK.002", shortConfig(header,
                                        "SEARCH\r\nLOOK_ONE = \"SALE\"\r\n"
                                        "STRIP_TYPE = \"*\"\r\n"));

    EXPECT_EQ(run({"h", "l", "/1/2/"}),
              statusLine("VELK.001") + statusLine("VELK.002") + closingLine("2"));

    // Two 44-byte lines make 88 bytes here, and three make 132 for message 202. The address ends
    // in NO, where PARMS.BB has NOAM.
    const std::string countLine201 = "R:261222/1405 @:N0BBS.#NCA.CA.USA.NO [Velkor removed " +
                                     std::to_string(stack(3).size() - routing(1).size()) +
                                     " bytes in 2 Headers]\r\n";
    const std::string countLine202 = "R:261222/1405 @:N0BBS.#NCA.CA.USA.NO [Velkor removed " +
                                     std::to_string(stack(4).size() - routing(1).size()) +
                                     " bytes in 3 Headers]\r\n";
    EXPECT_EQ(body(201), countLine201 + routing(1) + bulletin);
    EXPECT_EQ(body(202), countLine202 + routing(1) + bulletin);
    EXPECT_EQ(files.read("VELK.OUT"), reportHead + entry(2, 201, "VELK.001", "NEWS", "B", true) +
                                          entry(3, 202, "VELK.002", "SALE", "*", true));
    EXPECT_EQ(files.read("VELKOR.LOG"),
              "The following  2  header(s) removed from message #201\r\n"
              "To ALL From N0CALL At 14:05:33 on 12-22-2026 By Velkor V2.12D\r\n" +
                  stack(3).substr(0, stack(3).size() - routing(1).size()) + "\r\n\r\n" +
                  "The following  3  header(s) removed from message #202\r\n"
                  "To ALL From K1ABC At 14:05:33 on 12-22-2026 By Velkor V2.12D\r\n" +
                  stack(4).substr(0, stack(4).size() - routing(1).size()) + "\r\n\r\n");
    // The new size includes the added count line, not just what is left of the old body.
    const std::string index = files.read("msgs.idx");
    EXPECT_EQ(sizeFieldOf(recordBytes(index, 2)), encodeSize(static_cast<int>(body(201).size())));
    EXPECT_EQ(sizeFieldOf(recordBytes(index, 3)), encodeSize(static_cast<int>(body(202).size())));
    // The configuration is written back whole: settings in small letters, comment lines added, and
    // last_msg raised to 202.
    EXPECT_EQ(files.read("VELK.002"),
              "; Velkor configuration VELK.002 use VELK.001 for setup instructions\r\n"
              "last_msg =  202\r\nstrip_size = 10\r\nleft_addr =\r\nright_addr =\r\n"
              "\r\nsearch\r\nlook_one = \"sale\"\r\nstrip_type = \"*\"\r\n\r\n"
              "\r\nend_search\r\n\r\n; Velkor V2.12D\r\n");
}

// A message that two sections match is handed over twice: with kept lines the second
// hand-over rewrites it to the same layout and is reported again; without them the
// second finds one routing line and leaves the body alone.
TEST_F(StrippingRun, MessageMatchedByTwoSections) {
    const std::string sections =
        "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\n"
        "SEARCH\r\nLOOK_ONE = \"TEST\"\r\nSTRIP_TYPE = \"P\"\r\n";
    write({{.number = 301, .body = stack(5) + bulletin},
           {.number = 302, .body = stack(5) + bulletin}});
    files.write("VELK.001", shortConfig(header, sections));
    files.write("VELK.002", shortConfig("LAST_MSG = 301\r\nSTRIP_SIZE = 10\r\nLEFT_ADDR =\r\n"
                                        "RIGHT_ADDR =\r\n",
                                        sections));

    // Two messages handed over by two sections count as 4, newest message first. An entry counts
    // the lines above the originating one even when (2) keeps two of them: five lines report 4,
    // the three left report 2.
    EXPECT_EQ(run({"(2)", "/1/"}), statusLine("VELK.001") + closingLine("4"));
    EXPECT_EQ(body(301), routing(5) + routing(4) + routing(1) + bulletin);
    EXPECT_EQ(files.read("VELK.OUT"), reportHead + entry(4, 302, "VELK.001", "*", "B") +
                                          entry(2, 302, "VELK.001", "TEST", "B") +
                                          entry(4, 301, "VELK.001", "*", "B") +
                                          entry(2, 301, "VELK.001", "TEST", "B"));

    // Restores both bodies. VELK.002 starts from LAST_MSG = 301, so message 301 is passed over and
    // keeps its five lines.
    write({{.number = 301, .body = stack(5) + bulletin},
           {.number = 302, .body = stack(5) + bulletin}});
    EXPECT_EQ(run({"/2/"}), statusLine("VELK.002") + closingLine("1"));
    EXPECT_EQ(body(302), routing(1) + bulletin);
    EXPECT_EQ(body(301), stack(5) + bulletin);
    // One entry and none from the first run: the report starts afresh.
    EXPECT_EQ(files.read("VELK.OUT"), reportHead + entry(4, 302, "VELK.002", "*", "B"));
}

// The entry " n0xyz " protects KN0XYZ despite its blanks, its small letters and the extra K. The
// blank line protects nobody, and the entry that begins with a tab does not match N0ORG.
TEST_F(StrippingRun, NoStripListOfTheTypeSection) {
    write({{.number = 401, .from = "KN0XYZ", .body = stack(3) + bulletin},
           {.number = 402, .from = "N0ORG", .body = stack(3) + bulletin}});
    files.write("NOSTRIP.LST", "\t N0ORG\r\n  \r\n n0xyz \r\n");
    files.write("VELK.001", shortConfig(header,
                                        "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\n"
                                        "NOSTRIP_LIST = nostrip.lst\r\n"));
    EXPECT_EQ(run({}), statusLine("VELK.001") + closingLine("1"));
    EXPECT_EQ(body(401), stack(3) + bulletin);
    EXPECT_EQ(body(402), routing(1) + bulletin);
}

// A body larger than its recorded size and than a text can hold fails with code 6: the
// body stays, the configuration keeps its old LAST_MSG, and the scan ends there.
TEST_F(StrippingRun, BodyOverTheTextLimit) {
    // 132 + 33000 + 2 = 33134 bytes, against a recorded size of 3000. The scan meets 502 first, so
    // 501 is never reached and stays whole.
    const std::string huge = stack(3) + std::string(33000, 'y') + "\r\n";
    write({{.number = 501, .body = stack(3) + bulletin},
           {.number = 502, .body = huge, .recordedSize = 3000}});
    const std::string config =
        shortConfig(header, "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\n");
    files.write("VELK.001", config);
    EXPECT_EQ(run({}),
              statusLine("VELK.001") + "\aError # 6 Msg.# 502 Aborted \n\n" + closingLine("0"));
    EXPECT_EQ(body(502), huge);
    EXPECT_EQ(body(501), stack(3) + bulletin);
    EXPECT_EQ(files.read("VELK.001"), config);
    EXPECT_EQ(files.read("msgs.idx"), indexBefore);
    EXPECT_FALSE(files.exists("VELK.OUT"));
}

// Left alone, and still counted: a missing body and an empty one. Left alone and not
// counted: text before the first routing line, and a body whose routing lines all stand
// among the kept lines. A last routing line without a line feed is the originating one.
TEST_F(StrippingRun, BodiesLeftAloneAndTheLastLineWithoutLineFeed) {
    const std::string noLineFeed = routing(3) + routing(2) + "R:261211/0112Z 4001@K1ABC";
    write({{.number = 601, .recordedSize = 500, .writeBody = false},
           {.number = 602, .body = "", .recordedSize = 500},
           {.number = 603, .body = "Hello\r\n" + stack(3) + bulletin},
           {.number = 604, .body = routing(2) + routing(1) + bulletin},
           {.number = 605, .body = noLineFeed}});
    files.write("VELK.001",
                shortConfig(header, "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\n"));

    // Messages 601, 602 and 605 make the count of 3. With two lines kept, the three lines of 605
    // all stay, yet its entry reports the 2 above the originating one.
    EXPECT_EQ(run({"(2)"}), statusLine("VELK.001") + closingLine("3"));
    EXPECT_FALSE(files.exists("msg/BB601.MSG"));
    EXPECT_EQ(body(602), "");
    EXPECT_EQ(body(603), "Hello\r\n" + stack(3) + bulletin);
    EXPECT_EQ(body(604), routing(2) + routing(1) + bulletin);
    EXPECT_EQ(body(605), routing(3) + routing(2) + "R:261211/0112Z 4001@K1ABC");
    EXPECT_EQ(files.read("VELK.OUT"), reportHead + entry(2, 605, "VELK.001", "*", "B"));

    write({{.number = 605, .body = noLineFeed}});
    // Puts LAST_MSG back to 0 so that 605 is checked again, now without kept lines.
    files.write("VELK.001",
                shortConfig(header, "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\n"));
    EXPECT_EQ(run({}), statusLine("VELK.001") + closingLine("1"));
    EXPECT_EQ(body(605), "R:261211/0112Z 4001@K1ABC");
    // The line left over is 25 bytes long without a line end, and 605, now the sole message, has
    // record 2.
    EXPECT_EQ(sizeFieldOf(recordBytes(files.read("msgs.idx"), 2)), encodeSize(25));
}

}  // namespace
}  // namespace velkor::test
