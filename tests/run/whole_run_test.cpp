// Whole runs in memory: the exact console transcript and the exact bytes
// of every file written.
#include "run/run_driver.hpp"

#include <gtest/gtest.h>

#include "harness/memory_run.hpp"
#include "support/memory_screen.hpp"
#include "support/message_base.hpp"

namespace velkor::test {
namespace {

// The routing lines of a body stand newest first, so origin, the last of them, is where the
// message came from and is the one a strip keeps. With all three lines a body has 178 bytes (69 +
// 44 + 44 + 21 of text); once top and middle are gone, 65 remain.
const std::string top = "R:261222/1405Z @:N0BBS.#NCA.CA.USA.NOAM #12345 [Town] $:12345_K1ABC\r\n";
const std::string middle = "R:261221/0912Z 4567@K1ABC.#WMA.MA.USA.NOAM\r\n";
const std::string origin = "R:261220/0800Z 1111@N0ORG.#ECT.CT.USA.NOAM\r\n";
const std::string text = "\r\nHello from N0ORG.\r\n";

// The call is in small letters here, while reportHead expects N0BBS, so these tests also cover the
// change to capitals.
const std::string parms =
    "; host parameters\r\nBB_SIGN = n0bbs\r\nMSG_FILE = msgs.idx\r\nMSG_DIR = msg\\\r\n"
    "BB_HIER_ADDR = #NCA.CA.USA.NOAM\r\n";

// A configuration as a user might write it. LAST_MSG = 100 puts messages 101 to 103 ahead of it,
// and each body is over the STRIP_SIZE of 50. The note on the first line is not carried over when
// the run rewrites the file, as commented001 shows.
const std::string config001 =
    "; my own notes\r\nLAST_MSG = 100\r\nSTRIP_SIZE = 50\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
    "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nNOSTRIP_LIST =\r\nEND_SEARCH\r\n";

// The exact bytes VELK.001 holds after a run that got through it: fixed comments around the user's
// values, with keys and the strip type in small letters. Just last_msg differs between runs. Tests
// compare the whole file, so a changed blank or line end in this text fails them.
std::string commented001(const std::string& lastMsg) {
    return "; Velkor configuration VELK.001\r\n\r\n"
           "; Last message checked by this file, reset to wherever you want to start\r\n"
           "last_msg =  " +
           lastMsg +
           "\r\n\r\n"
           "; Messages over this size will have all R: headers but originating stripped\r\n"
           "strip_size = 50\r\n\r\n"
           "; Left side of @ address, blank will accept all use trailing % for exact match\r\n"
           "left_addr =\r\n\r\n"
           "; Right side of @ address, blank will accept all use trailing % for exact match\r\n"
           "right_addr =\r\n\r\n"
           "search\r\n"
           "; Subject searches, up to 5, enclose in quotes exactly as wanted spaces etc.\r\n"
           "; If any of these are found it will strip MSG. Use \"*\" for all\r\n"
           "look_one = \"*\"\r\n\r\n"
           "; Strip these type messages use quotes as above ! B, T, P, A etc. \"*\" for all\r\n"
           "strip_type = \"b\"\r\n\r\n"
           "; Complete (Path)\\Filename.ext that contains a list of Callsigns that \r\n"
           "; will not be stripped, List calls one per line in this file max = 25 \r\n"
           "nostrip_list =\r\n\r\n"
           "\r\nend_search\r\n\r\n; Velkor V2.12D\r\n";
}

const std::string statusLine001 = "SRV>:Velkor V2.12D processing VELK.001 started          \n";
const std::string statusLine002 = "SRV>:Velkor V2.12D processing VELK.002 started          \n";
const std::string statusLine003 = "SRV>:Velkor V2.12D processing VELK.003 started          \n";

// Gives the status line that ends a run. With a count of one digit the text is 31 + 1 + 17 + 30 =
// 79 characters, so the cut takes nothing away; a count of two digits would lose one trailing
// blank, and the line would still be 79 wide.
std::string closingLine(const std::string& count) {
    const std::string line =
        "SRV>:Velkor ran at (14:05:33)  " + count + " Files processed " + std::string(30, ' ');
    return line.substr(0, 79) + "\n";
}

// One report entry for a message stripped by config001. The 2 is fixed because each message of the
// fixture loses top and middle and keeps origin.
std::string reportEntry(int number) {
    return "Velkor removed  2  headers from msg. #" + std::to_string(number) +
           " at 14:05:33 on 12-22-2026\r\n"
           "Velkor file VELK.001 Address ( @ ) Match #1 ( * ) Type(s) ( B )\r\n\r\n";
}

const std::string reportHead = "SP N0BBS < N0BBS\r\nVelkor report >\r\n\r\n";

// Each test gets a fresh home directory with PARMS.BB and a base of three equal messages, then
// adds the configurations it needs and calls run. The files stay after the run, so a test can
// compare both the transcript and what was written.
class WholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        files.write("PARMS.BB", parms);
        writeMessageBase(files, messages, "msgs.idx", "msg");
    }
    std::string run(std::vector<std::string> arguments) {
        return runInMemory(files, {arguments}).transcript;
    }

    std::vector<Message> messages{{.number = 101, .body = top + middle + origin + text},
                                  {.number = 102, .body = top + middle + origin + text},
                                  {.number = 103, .body = top + middle + origin + text}};
    // home owns the file system and files refers to it. Members are initialised in the order they
    // are declared, so home has to come first.
    std::unique_ptr<MemoryFileSystem> home = memoryHomeOn();
    MemoryFileSystem& files = *home;
};

// A lone slash names no configuration, which differs from no argument at all: that takes VELK.001,
// as MissingParameterFile shows. The bodies stay as they were, and no report is left behind.
TEST_F(WholeRun, EmptyConfigurationList) {
    EXPECT_EQ(run({"/"}), closingLine("0"));
    EXPECT_FALSE(files.exists("VELK.OUT"));
    EXPECT_EQ(files.read("msg/BB101.MSG"), top + middle + origin + text);
}

// A missing configuration ends just its own part of the run. VELK.003 then starts from message 0
// and sees all three messages again, but each has one routing line left, so nothing more is
// stripped: the count stays 3 and the report has entries from VELK.001 alone.
TEST_F(WholeRun, MissingConfigurationAmongThree) {
    files.write("VELK.001", config001);
    files.write("velk.003",
                "LAST_MSG=0\r\nSTRIP_SIZE=50\r\nLEFT_ADDR=\r\nRIGHT_ADDR=\r\nSEARCH\r\n"
                "LOOK_ONE=\"*\"\r\nSTRIP_TYPE=\"*\"\r\nEND_SEARCH\r\n");
    EXPECT_EQ(run({"/001/002/003/"}),
              statusLine001 + statusLine002 +
                  "\aCouldn't find Config.file VELK.002 Velkor aborting this file ! \n\n" +
                  statusLine003 + closingLine("3"));
    EXPECT_EQ(files.read("VELK.001"), commented001("103"));
    // Configurations other than VELK.001 get a short form that points to VELK.001 for the
    // instructions. Its last_msg moves to 103 too, although this file stripped nothing.
    EXPECT_EQ(files.read("velk.003"),
              "; Velkor configuration VELK.003 use VELK.001 for setup instructions\r\n"
              "last_msg =  103\r\nstrip_size=50\r\nleft_addr=\r\nright_addr=\r\n"
              "\r\nsearch\r\nlook_one=\"*\"\r\nstrip_type=\"*\"\r\n\r\n"
              "\r\nend_search\r\n\r\n; Velkor V2.12D\r\n");
    EXPECT_FALSE(files.exists("VELK.002"));
    // The entries run from 103 down to 101, so messages are worked from the newest to the oldest.
    EXPECT_EQ(files.read("VELK.OUT"),
              reportHead + reportEntry(103) + reportEntry(102) + reportEntry(101));
    for (const char* name : {"msg/BB101.MSG", "msg/BB102.MSG", "msg/BB103.MSG"}) {
        EXPECT_EQ(files.read(name), origin + text) << name;
    }
    // The three messages are records 2 to 4 of the index. Each size field must follow its
    // shortened body, here 65 bytes, or the index would disagree with the file.
    const std::string index = files.read("msgs.idx");
    for (int r = 2; r <= 4; ++r) {
        EXPECT_EQ(sizeFieldOf(recordBytes(index, r)),
                  encodeSize(static_cast<int>((origin + text).size())));
    }
}

// Without PARMS.BB the run still shows its status lines and ends with a count of 0. VELK.001 must
// keep its bytes, since a moved last_msg would make the next run pass over messages that were not
// looked at.
TEST_F(WholeRun, MissingParameterFile) {
    files.write("VELK.001", config001);
    files.erase("PARMS.BB");
    EXPECT_EQ(run({}), "\a File not found \n\n" + statusLine001 +
                           "\aError # 52 Msg.#  Aborted \n\n" + closingLine("0"));
    EXPECT_EQ(files.read("VELK.001"), config001);
    EXPECT_FALSE(files.exists("VELK.OUT"));
}

// A missing directory is reported by the path it was looked for under, not by an error number. The
// configuration again keeps its old last_msg.
TEST_F(WholeRun, MissingIndexDirectoryNamesThePath) {
    files.write("PARMS.BB",
                "BB_SIGN=N0BBS\r\nMSG_FILE=NOWHERE\\MSGS.IDX\r\nMSG_DIR=MSG\\\r\n"
                "BB_HIER_ADDR=X\r\n");
    files.write("VELK.001", config001);
    EXPECT_EQ(run({}), statusLine001 +
                           "\aCan't find the path to NOWHERE\\MSGS.IDX Velkor aborting ! \n\n" +
                           closingLine("0"));
    EXPECT_EQ(files.read("VELK.001"), config001);
}

// Unlike a missing configuration, a malformed one ends the whole run: VELK.003 is not started, and
// an ending line without a count takes the place of the closing line. What VELK.001 did before
// that stays done, with its report and its new last_msg.
TEST_F(WholeRun, MalformedSecondConfigurationStopsTheRun) {
    files.write("VELK.001", config001);
    files.write("VELK.002",
                "LAST_MSG = 0\r\nSTRIP_SIZE = 0\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
                "SEARCH\r\n");
    files.write("VELK.003", config001);
    EXPECT_EQ(run({"/1/2/3/"}),
              statusLine001 + statusLine002 +
                  "SRV>:Bad VELK.002 configuration file, NO ACTION TAKEN , reconfigure  \n"
                  "SRV>:Velkor processing ended." +
                  std::string(40, ' ') + "\n");
    EXPECT_EQ(files.read("VELK.OUT"),
              reportHead + reportEntry(103) + reportEntry(102) + reportEntry(101));
    EXPECT_EQ(files.read("VELK.001"), commented001("103"));
    EXPECT_EQ(files.read("VELK.003"), config001);
}

// An empty VELK.002 exists but cannot be read, which gives error 62. The closing line then says 0,
// although VELK.001 has stripped three messages and saved last_msg 103. The message number shown
// is 101, the last one the first configuration worked on.
TEST_F(WholeRun, FailureOtherThanNotFoundResetsTheCount) {
    files.write("VELK.001", config001);
    files.write("VELK.002", "");
    EXPECT_EQ(run({"/1/2/"}), statusLine001 + statusLine002 +
                                  "\aError # 62 Msg.# 101 Aborted \n\n" + closingLine("0"));
    EXPECT_EQ(files.read("VELK.002"), "");
    EXPECT_EQ(files.read("VELK.001"), commented001("103"));
}

// The counterpart of the test before: here VELK.002 is missing instead of empty, and the 3 from
// VELK.001 reaches the closing line.
TEST_F(WholeRun, NotFoundKeepsTheCount) {
    files.write("VELK.001", config001);
    EXPECT_EQ(run({"/1/2/"}),
              statusLine001 + statusLine002 +
                  "\aCouldn't find Config.file VELK.002 Velkor aborting this file ! \n\n" +
                  closingLine("3"));
}

}  // namespace
}  // namespace velkor::test

namespace velkor::test {
namespace {

// The home directory on a mapped drive: the status line names the file alone, the
// failure line the whole path.
TEST_F(WholeRun, HomeDirectoryOnAMappedDrive) {
    files.makeDir("bbs/tools");
    // The home directory setting is read although it stands behind a semicolon, the sign that also
    // opens the plain comment line in parms.
    files.write("PARMS.BB", ";VELKOR_DIR = c:\\bbs\\tools\\\r\n" + parms);
    files.write("bbs/tools/velk.001", config001);
    EXPECT_EQ(run({"--drive", "C:=" + memoryHome, "/1/2/"}),
              statusLine001 + statusLine002 +
                  "\aCouldn't find Config.file C:\\BBS\\TOOLS\\VELK.002 Velkor aborting this "
                  "file ! \n\n" +
                  closingLine("3"));
    // The first line of the file names the configuration by its whole path. "; Velkor
    // configuration " is 23 characters long, so the 8 characters of VELK.001 begin at offset 23; a
    // change to that heading has to be followed here.
    EXPECT_EQ(files.read("bbs/tools/velk.001"),
              commented001("103").replace(23, 8, "C:\\BBS\\TOOLS\\VELK.001"));
}

// The messages that name a configuration by its whole path: with a home directory of a
// real BBS they pass column 80, and each stays one line of the transcript.
TEST_F(WholeRun, LongConfigurationPathsStayOnOneLine) {
    const std::string malformed = "LAST_MSG = 0\r\nSTRIP_SIZE = 0\r\nLEFT_ADDR =\r\n";
    // The first directory holds the malformed file, the second exists but holds no configuration,
    // so one case takes the way of a bad file and the other that of a missing one. With their
    // paths the two messages come to 83 and 85 characters.
    const struct {
        const char* homeDir;
        std::string transcript;
    } cases[] = {
        {"c:\\bbs\\velkor\\",
         statusLine001 +
             "SRV>:Bad C:\\BBS\\VELKOR\\VELK.001 configuration file, NO ACTION TAKEN , "
             "reconfigure  \n"
             "SRV>:Velkor processing ended." +
             std::string(40, ' ') + "\n"},
        {"c:\\bbs\\velkor\\configs\\",
         statusLine001 +
             "\aCouldn't find Config.file C:\\BBS\\VELKOR\\CONFIGS\\VELK.001 Velkor aborting "
             "this file ! \n\n" +
             closingLine("0")},
    };
    files.makeDir("bbs/velkor/configs");
    files.write("bbs/velkor/velk.001", malformed);
    for (const auto& c : cases) {
        files.write("PARMS.BB", std::string(";VELKOR_DIR = ") + c.homeDir + "\r\n" + parms);
        EXPECT_EQ(run({"--drive", "C:=" + memoryHome}), c.transcript) << c.homeDir;
    }
    EXPECT_EQ(files.read("bbs/velkor/velk.001"), malformed);
}

// A report file that can be neither made nor finished: each failure is reported once
// and the run still ends with its closing status line.
TEST_F(WholeRun, EndOfRunCompletesOnce) {
    // A directory under the report's name makes opening it as a file fail. The empty configuration
    // list keeps message work out of the transcript, so both errors come from the report.
    files.makeDir("VELK.OUT");
    EXPECT_EQ(run({"/"}), "\aError # 75 Msg.#  Aborted \n\n\aError # 75 Msg.#  Aborted \n\n" +
                              closingLine("0"));
}

TEST_F(WholeRun, ScreenWithTheCursorStartingOnTheStatusRow) {
    files.write("VELK.001", config001);
    MemoryScreen screen({24, 7});
    runInMemory(files, {{"/1/2/"}}, screen);
    EXPECT_EQ(screen.cursor(), (CursorPos{25, 7}));
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_EQ(screen.rowText(21), "");
    EXPECT_EQ(screen.rowText(22), "SRV>:Velkor V2.12D processing VELK.002 started");
    EXPECT_EQ(screen.rowText(23), "Couldn't find Config.file VELK.002 Velkor aborting this file !");
    EXPECT_EQ(screen.rowText(24), "SRV>:Velkor ran at (14:05:33)  3 Files processed");
    EXPECT_EQ(screen.rowText(25), "");
}

}  // namespace
}  // namespace velkor::test
