// The consoles: plain transcripts with their whole lines, the bytes sent to a terminal (its flow of
// lines above the status row, and the cursor query), and which of them a run gets.

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/consoles/console_choice.hpp"
#include "platform/consoles/cursor_query.hpp"
#include "platform/consoles/terminal_console.hpp"
#include "platform/consoles/transcript_console.hpp"

namespace velkor {
namespace {

std::string xs(std::size_t n) {
    return std::string(n, 'x');
}
std::string ys(std::size_t n) {
    return std::string(n, 'y');
}

// Lines as long as a screen's, and longer: a line of the transcript is never broken.
TEST(TranscriptConsoleTest, EachLineIsWrittenWhole) {
    static const struct {
        std::vector<std::string> items;
        std::string transcript;
    } cases[] = {
        {{"Couldn't find Config.file ", "C:\\BBS\\VELK.001", " Velkor aborting this file ! "},
         "Couldn't find Config.file C:\\BBS\\VELK.001 Velkor aborting this file ! \n"},
        {{"SRV>:Bad ", "C:\\BBS\\VELKOR\\VELK.001",
          " configuration file, NO ACTION TAKEN , reconfigure  "},
         "SRV>:Bad C:\\BBS\\VELKOR\\VELK.001 configuration file, NO ACTION TAKEN , "
         "reconfigure  \n"},
        {{}, "\n"},
        {{""}, "\n"},
        {{xs(79), "y"}, xs(79) + "y\n"},
        {{xs(80)}, xs(80) + "\n"},
        {{xs(80), ""}, xs(80) + "\n"},
        {{xs(80), "y"}, xs(80) + "y\n"},
        {{xs(70), ys(20)}, xs(70) + ys(20) + "\n"},
        {{xs(100)}, xs(100) + "\n"},
        {{xs(10), ys(100), "z"}, xs(10) + ys(100) + "z\n"},
        {{xs(160)}, xs(160) + "\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        TranscriptConsole console(out);
        console.writeLine(c.items);
        EXPECT_EQ(out.str(), c.transcript) << c.items.size() << " items";
    }
}

// Neither the cursor nor the progress of a scan shows in a transcript.
TEST(TranscriptConsoleTest, StatusLineBellCursorAndProgress) {
    std::ostringstream out;
    TranscriptConsole console(out);
    EXPECT_EQ(console.readCursor(), (CursorPos{1, 1}));
    console.showStatus("SRV>:Velkor 2.12 processing VELK.001 started          ");
    console.bell();
    console.writeLine({" File not found "});
    console.writeLine({});
    console.putCursorBack({12, 40});
    console.showProgress(48, "12/40 read, 3 stripped", {});
    console.showStatus("SRV>:Velkor ran at (10:00:00)  3 Files processed ");
    EXPECT_EQ(out.str(),
              "SRV>:Velkor 2.12 processing VELK.001 started          \n"
              "\a File not found \n"
              "\n"
              "SRV>:Velkor ran at (10:00:00)  3 Files processed \n");
}

// Piped or logged, the transcript holds text only: no bell, and no byte 7 from a name it
// echoes, so that a line of standard error written beside it begins a line of its own.
TEST(TranscriptConsoleTest, NoBellWhereNoTerminalHearsIt) {
    std::ostringstream out;
    TranscriptConsole console(out, Bell::leftOut);
    console.showStatus("SRV>:Velkor 2.12 processing VELK.\a01 started");
    console.bell();
    console.writeLine({"Couldn't find Config.file ", "VELK.\a01", " Velkor aborting this file ! "});
    EXPECT_EQ(out.str(),
              "SRV>:Velkor 2.12 processing VELK.01 started\n"
              "Couldn't find Config.file VELK.01 Velkor aborting this file ! \n");
}

// On a terminal, a name's control bytes are shown as text, so that they cannot clear the
// screen or ring the bell; the bell the console rings itself still rings. Piped, the
// transcript keeps every byte but the bell.
TEST(TranscriptConsoleTest, ControlBytesOfANameAreTextOnATerminalOnly) {
    const struct {
        Bell bell;
        std::string out;
    } cases[] = {
        {Bell::rung,
         "SRV>:Velkor 2.12 processing VELK.\\x1b[2J01 started\n"
         "\aCouldn't find Config.file VELK.\\x1b[2J\\x0701\n"},
        {Bell::leftOut,
         "SRV>:Velkor 2.12 processing VELK.\x1b[2J01 started\n"
         "Couldn't find Config.file VELK.\x1b[2J01\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        TranscriptConsole console(out, c.bell);
        console.showStatus("SRV>:Velkor 2.12 processing VELK.\x1b[2J01 started");
        console.bell();
        console.writeLine({"Couldn't find Config.file ", "VELK.\x1b[2J\a01"});
        EXPECT_EQ(out.str(), c.out);
    }
}

// A terminal on a pair of pipes: what the console sends comes out of one, the terminal's
// answers are put into the other.
class TerminalConsoleTest : public ::testing::Test {
protected:
    TerminalConsoleTest() {
        EXPECT_EQ(pipe2(toConsole, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(fromConsole, O_CLOEXEC | O_NONBLOCK), 0);
    }
    ~TerminalConsoleTest() override {
        for (int fd : {toConsole[0], toConsole[1], fromConsole[0], fromConsole[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void answer(std::string_view bytes) {
        ASSERT_EQ(::write(toConsole[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void hangUp() {
        ::close(toConsole[1]);
        toConsole[1] = -1;
    }
    std::string sent() {
        std::string bytes;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fromConsole[0], buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    int toConsole[2] = {-1, -1};
    int fromConsole[2] = {-1, -1};
};

const std::string statusRow = "\x1b[24;1H";

// Started on row 12: lines go on from there, the status row is cleared before each and
// drawn again after it, and at the end its last text is the flow's last line.
TEST_F(TerminalConsoleTest, LinesFlowAboveTheStatusRowAndTheStatusLineEndsThem) {
    TerminalConsole console(fromConsole[1], {12, 1});
    EXPECT_EQ(console.readCursor(), (CursorPos{12, 1}));
    console.writeLine({" File not found "});  // no status row yet: at the cursor
    console.showStatus("SRV>:Velkor started");
    console.bell();
    console.writeErrorLine("velkor: VELK.009: No such file or directory");
    console.writeLine({xs(70), ys(20)});
    console.showProgress(21, "1/3 read", {});
    console.showProgress(78, "12345", {});  // what fits before column 81
    console.showProgress(21, std::string(8, ' '), {});
    console.putCursorBack({12, 1});
    const std::string redrawn = statusRow + "\x1b[2KSRV>:Velkor started" + statusRow;
    EXPECT_EQ(sent(), " File not found \r\n" + statusRow + "\x1b[JSRV>:Velkor started" + statusRow +
                          "\a" + statusRow + "\x1b[2K\x1b[13;1H" +
                          "velkor: VELK.009: No such file or directory\r\n" + redrawn + statusRow +
                          "\x1b[2K\x1b[14;1H" + xs(70) + "\r\n" + ys(20) + "\r\n" + redrawn +
                          "\x1b[24;21H1/3 read" + statusRow + "\x1b[24;78H123" + statusRow +
                          "\x1b[24;21H        " + statusRow + statusRow + "\x1b[2K\x1b[16;1H" +
                          "SRV>:Velkor started" + std::string(58, ' ') + "123\r\n");
    EXPECT_EQ(console.cursor(), (CursorPos{17, 1}));
}

// The terminal's own width: at 40 columns the status row and its progress are cut to fit
// and a line wraps at column 40; at 120 a line of standard error is not broken at 80. A
// resize to 40 columns meanwhile is followed from the next status on.
TEST_F(TerminalConsoleTest, TheTerminalsWidthIsTheRowsWidth) {
    const std::string status = "SRV>:Velkor V2.12D processing VELK.001 started          ";
    const std::string error(100, 'e');
    {
        TerminalConsole console(fromConsole[1], {12, 1}, {25, 40});
        console.showStatus(status);
        console.showProgress(35, "1200/65535 read", {});
        console.showProgress(56, "past the row", {});
        console.writeErrorLine(error);
        console.putCursorBack({12, 1});
        const std::string cut = status.substr(0, 40);
        EXPECT_EQ(sent(), statusRow + "\x1b[J" + cut + statusRow + "\x1b[24;35H1200/6" + statusRow +
                              statusRow + "\x1b[2K\x1b[12;1H" + error.substr(0, 40) + "\r\n" +
                              error.substr(40, 40) + "\r\n" + error.substr(80) + "\r\n" +
                              statusRow + "\x1b[2K" + cut.substr(0, 34) + "1200/6" + statusRow +
                              statusRow + "\x1b[2K\x1b[15;1H" + cut.substr(0, 34) +
                              "1200/6\r\n5535 read      past the row\r\n");
    }
    {
        TerminalSize size{25, 120};
        TerminalConsole console(fromConsole[1], {12, 1}, size, [&size] { return size; });
        console.showStatus(status);
        console.writeErrorLine(error);
        size.columns = 40;
        console.showStatus(status + "and more");
        EXPECT_EQ(sent(), statusRow + "\x1b[J" + status + statusRow + statusRow +
                              "\x1b[2K\x1b[12;1H" + error + "\r\n" + statusRow + "\x1b[2K" +
                              status + statusRow + "\r\x1b[J" + statusRow + "\x1b[J" +
                              status.substr(0, 40) + statusRow + statusRow + "\x1b[2K" +
                              status.substr(0, 40) + statusRow);
    }
}

// A resize while the status row is in use: the terminal has moved the rows and the cursor
// parked at the status row's start with them, and says where it now stands (or does not
// answer, and the cursor is taken to be where it was, within the rows). From there to the
// end of the screen the old status row is cleared, the status row is drawn whole on the
// new last row but one (the flow moved up above it where it comes down that far), the
// blank rows above it as many as before, and the closing line follows the flow. Where the
// status line and the progress do not fit together, the progress's short form takes the
// row, and gives it back when they fit again.
TEST_F(TerminalConsoleTest, AResizeClearsTheOldStatusRowWhereverTheTerminalTookIt) {
    const std::string status = "SRV>:Velkor V2.12D processing VELK.001 started";
    const std::string progress = "4102/65535 read, 2055 stripped";
    const std::string narrow = "VELK.001 4102/65535 2055 stripped";
    const std::string full = status + " " + progress;
    const auto at = [](int row, int col = 1) {
        return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    };
    static const struct {
        const char* what;
        int startRow;
        TerminalSize after;
        std::optional<CursorPos> answer;
        int statusRowAfter;
        std::string scrolled;  // what moves the flow up above the new status row
        int closingRow;
        bool shortForm;
    } cases[] = {
        {"taller, rows added below", 10, {35, 80}, CursorPos{24, 1}, 34, "", 10, false},
        {"taller, rows back from the scrollback",
         10,
         {35, 80},
         CursorPos{31, 1},
         34,
         "",
         17,
         false},
        {"shorter, rows taken off the top", 10, {15, 80}, CursorPos{15, 1}, 14, "", 1, false},
        {"shorter, the flow just above the status row",
         23,
         {15, 80},
         CursorPos{15, 1},
         14,
         "\x1b[15;1H\n",
         13,
         false},
        {"narrower, the flow wrapped", 10, {25, 60}, CursorPos{23, 1}, 24, "", 9, true},
        {"40 columns", 10, {25, 40}, CursorPos{23, 1}, 24, "", 9, true},
        {"wider", 10, {25, 120}, CursorPos{24, 1}, 24, "", 10, false},
        {"shorter, no answer", 10, {15, 80}, std::nullopt, 14, "", 1, false},
    };
    for (const auto& c : cases) {
        TerminalSize size{25, 80};
        TerminalConsole console(
            fromConsole[1], {c.startRow, 1}, size, [&size] { return size; },
            [&c] { return c.answer; });
        console.showStatus(status);
        console.showProgress(48, progress, narrow);
        sent();
        size = c.after;
        console.showProgress(48, progress, narrow);
        const std::string newRow = at(c.statusRowAfter);
        const std::string drawn = c.shortForm ? narrow : full;
        std::string expected = "\r\x1b[J" + c.scrolled + newRow + "\x1b[J" + drawn + newRow;
        expected += c.shortForm ? newRow + "\x1b[2K" + drawn + newRow
                                : at(c.statusRowAfter, 48) + progress + newRow;
        EXPECT_EQ(sent(), expected) << c.what;
        console.showProgress(48, std::string(progress.size(), ' '), {});
        console.putCursorBack({c.startRow, 1});
        const std::size_t columns = static_cast<std::size_t>(c.after.columns);
        const std::string cleared =
            c.shortForm
                ? newRow + "\x1b[2K" +
                      (status + std::string(progress.size() + 1, ' ')).substr(0, columns) + newRow
                : at(c.statusRowAfter, 48) + std::string(progress.size(), ' ') + newRow;
        const std::string closing = status.size() > columns ? status.substr(0, columns) + "\r\n" +
                                                                  status.substr(columns) + "\r\n"
                                                            : status + "\r\n";
        EXPECT_EQ(sent(), cleared + newRow + "\x1b[2K" + at(c.closingRow) + closing) << c.what;
    }
    // Back to 80 columns, the status line and the progress fit together again.
    TerminalSize size{25, 40};
    TerminalConsole console(
        fromConsole[1], {10, 1}, size, [&size] { return size; },
        [] {
            return std::optional<CursorPos>(CursorPos{24, 1});
        });
    console.showStatus(status);
    console.showProgress(48, progress, narrow);
    sent();
    size = TerminalSize{25, 80};
    console.showProgress(48, progress, narrow);
    EXPECT_EQ(sent(), "\r\x1b[J" + statusRow + "\x1b[J" + full + statusRow + "\x1b[24;48H" +
                          progress + statusRow);
}

// Where the run starts decides how far the screen scrolls up to keep the flow above the
// status row, and where the closing line goes: a line that follows the cursor in the
// middle of a row begins on a row of its own.
TEST_F(TerminalConsoleTest, TheFirstStatusLineMakesRoomAboveItself) {
    static const struct {
        int rows;
        CursorPos start;
        std::string bytes;
        CursorPos end;
    } cases[] = {
        {25, {1, 1}, "\x1b[24;1H\x1b[Js\x1b[24;1H\x1b[24;1H\x1b[2K\x1b[1;1Hs\r\n", {2, 1}},
        {25, {23, 1}, "\x1b[24;1H\x1b[Js\x1b[24;1H\x1b[24;1H\x1b[2K\x1b[23;1Hs\r\n", {24, 1}},
        {25,
         {24, 1},
         "\x1b[25;1H\n\x1b[24;1H\x1b[Js\x1b[24;1H\x1b[24;1H\x1b[2K\x1b[23;1Hs\r\n",
         {24, 1}},
        {25,
         {25, 1},
         "\x1b[25;1H\n\n\x1b[24;1H\x1b[Js\x1b[24;1H\x1b[24;1H\x1b[2K\x1b[23;1Hs\r\n",
         {24, 1}},
        {25,
         {25, 9},
         "\x1b[25;1H\n\n\x1b[24;1H\x1b[Js\x1b[24;1H\x1b[24;1H\x1b[2K\x1b[23;9H\r\ns\r\n",
         {25, 1}},
        {50,
         {50, 1},
         "\x1b[50;1H\n\n\x1b[49;1H\x1b[Js\x1b[49;1H\x1b[49;1H\x1b[2K\x1b[48;1Hs\r\n",
         {49, 1}},
        {24, {10, 1}, "\x1b[23;1H\x1b[Js\x1b[23;1H\x1b[23;1H\x1b[2K\x1b[10;1Hs\r\n", {11, 1}},
    };
    for (const auto& c : cases) {
        TerminalConsole console(fromConsole[1], c.start, {c.rows, 0});
        console.showStatus("s");
        console.putCursorBack(c.start);
        EXPECT_EQ(sent(), c.bytes) << c.rows << " rows, from " << c.start.row << ";" << c.start.col;
        EXPECT_EQ(console.cursor(), c.end) << c.rows << " rows, from " << c.start.row;
    }
}

// A line that comes down to the status row or below it scrolls the screen up by as many
// rows as it went past the row above the status row: the terminal has scrolled for the
// rows below its bottom.
TEST_F(TerminalConsoleTest, ALineThatComesDownToTheStatusRowScrollsTheScreen) {
    TerminalConsole console(fromConsole[1], {23, 1});
    console.showStatus("s");
    sent();
    static const struct {
        std::string line;
        std::string flowed;
    } cases[] = {
        {"one", "one\r\n\x1b[25;1H\n"},
        {xs(100), xs(80) + "\r\n" + xs(20) + "\r\n\x1b[25;1H\n\n"},
        {xs(240), xs(80) + "\r\n" + xs(80) + "\r\n" + xs(80) + "\r\n\x1b[25;1H\n\n"},
    };
    for (const auto& c : cases) {
        console.writeErrorLine(c.line);
        EXPECT_EQ(sent(),
                  statusRow + "\x1b[2K\x1b[23;1H" + c.flowed + statusRow + "\x1b[2Ks" + statusRow)
            << c.line.size() << " characters";
    }
}

// After the end of the run (a stop by a signal names it on standard error), lines go on
// at the cursor with no status row; progress without a status row shows nowhere.
TEST_F(TerminalConsoleTest, AfterTheEndLinesGoOnBelowTheClosingLine) {
    TerminalConsole console(fromConsole[1], {5, 1});
    console.showProgress(10, "1/3 read", {});
    console.putCursorBack({5, 1});
    EXPECT_EQ(sent(), "");
    console.showStatus("SRV>:started");
    console.putCursorBack({5, 1});
    console.writeErrorLine("velkor: stopped by signal 2 (SIGINT)");
    console.showProgress(10, "1/3 read", {});
    EXPECT_EQ(sent(), statusRow + "\x1b[JSRV>:started" + statusRow + statusRow +
                          "\x1b[2K\x1b[5;1HSRV>:started\r\n" +
                          "velkor: stopped by signal 2 (SIGINT)\r\n");
    EXPECT_EQ(console.cursor(), (CursorPos{7, 1}));
}

// The cursor query, on the same pair of pipes.
using CursorQueryTest = TerminalConsoleTest;

TEST_F(CursorQueryTest, TakesTheAnswerAfterKeysTypedAhead) {
    answer("typed\x1b[12;34R");
    EXPECT_EQ(askCursorPosition(toConsole[0], fromConsole[1]), (CursorPos{12, 34}));
    EXPECT_EQ(sent(), "\x1b[6n");
}

TEST_F(CursorQueryTest, ABadAnswerOrNoneIsNoPosition) {
    answer("\x1b[7R");
    hangUp();
    EXPECT_EQ(askCursorPosition(toConsole[0], fromConsole[1]), std::nullopt);
    EXPECT_EQ(askCursorPosition(toConsole[0], fromConsole[1]), std::nullopt);
    EXPECT_EQ(sent(), "\x1b[6n\x1b[6n");
}

TEST_F(CursorQueryTest, WithoutInputTheCursorIsNotAskedFor) {
    EXPECT_EQ(askCursorPosition(-1, fromConsole[1]), std::nullopt);
    EXPECT_EQ(sent(), "");
}

// Only a terminal that can take cursor addressing gets the terminal back end.
TEST(ConsoleChoiceTest, TheTerminalBackEndNeedsATerminalWithAType) {
    static const struct {
        bool outputIsTerminal;
        const char* term;
        ConsoleKind kind;
    } cases[] = {
        {true, "xterm-256color", ConsoleKind::terminal},
        {true, "screen", ConsoleKind::terminal},
        {true, "linux", ConsoleKind::terminal},
        {true, nullptr, ConsoleKind::transcript},
        {true, "", ConsoleKind::transcript},
        {true, "dumb", ConsoleKind::transcript},
        {false, "xterm-256color", ConsoleKind::transcript},
        {false, nullptr, ConsoleKind::transcript},
        {false, "dumb", ConsoleKind::transcript},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseConsole(c.outputIsTerminal, c.term), c.kind)
            << c.outputIsTerminal << " " << (c.term ? c.term : "(unset)");
    }
}

}  // namespace
}  // namespace velkor
