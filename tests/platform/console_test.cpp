// The consoles: plain transcripts with their whole lines, the 80-column rule on the
// in-memory screen and in the bytes sent to a terminal, and which of them a run gets.

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console_choice.hpp"
#include "platform/memory_screen.hpp"
#include "platform/terminal_console.hpp"
#include "platform/transcript_console.hpp"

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
    console.placeCursor({12, 40});
    console.showProgress(48, "12/40 read, 3 stripped");
    console.showStatus("SRV>:Velkor ran at (10:00:00)  3 Files processed ");
    EXPECT_EQ(out.str(),
              "SRV>:Velkor 2.12 processing VELK.001 started          \n"
              "\a File not found \n"
              "\n"
              "SRV>:Velkor ran at (10:00:00)  3 Files processed \n");
}

TEST(MemoryScreenTest, LinesGoBelowTheCursorAndWrapAtColumn80) {
    MemoryScreen screen({3, 1});
    screen.writeLine({"Error #", " 61 ", "Msg.# ", "1234", " Aborted "});
    screen.placeCursor({6, 10});
    screen.writeLine({xs(75), ys(10)});
    screen.writeLine({xs(85)});
    EXPECT_EQ(screen.screenText(), "\n\nError # 61 Msg.# 1234 Aborted\n\n\n\n" + xs(75) + "\n" +
                                       ys(10) + "\n" + xs(80) + "\n" + xs(5) + "\n");
    EXPECT_EQ(screen.cursor(), (CursorPos{11, 1}));
    EXPECT_EQ(screen.readCursor(), (CursorPos{11, 1}));
}

TEST(MemoryScreenTest, LineEndOnRow25ScrollsAndStatusIsRow24) {
    MemoryScreen screen({22, 1});
    screen.writeLine({"first"});
    screen.showStatus("SRV>:status");
    EXPECT_EQ(screen.cursor(), (CursorPos{24, 12}));
    screen.bell();
    screen.writeLine({"after the status"});  // begins on row 25, then scrolls
    EXPECT_EQ(screen.cursor(), (CursorPos{25, 1}));
    EXPECT_EQ(screen.rowText(21), "first");
    EXPECT_EQ(screen.rowText(23), "SRV>:status");
    EXPECT_EQ(screen.rowText(24), "after the status");
    EXPECT_EQ(screen.rowText(25), "");
    screen.showStatus("SRV>:closing");
    screen.placeCursor({25, 7});
    // The status line writes over the row and does not clear the rest of it.
    EXPECT_EQ(screen.rowText(24), "SRV>:closingatus");
    EXPECT_EQ(screen.cursor(), (CursorPos{25, 7}));
    EXPECT_EQ(screen.bells(), 1);
}

// Progress goes over the free end of the status line and leaves the cursor where the
// status line left it, so that the next line still begins on a row of its own.
TEST(MemoryScreenTest, ProgressGoesOnRow24AndLeavesTheCursor) {
    const std::string status = "SRV>:Velkor V2.12D processing VELK.001 started";
    MemoryScreen screen({22, 1});
    screen.showStatus(status + std::string(10, ' '));
    screen.showProgress(48, "12/40 read, 3 stripped");
    EXPECT_EQ(screen.rowText(24), status + " 12/40 read, 3 stripped");
    EXPECT_EQ(screen.cursor(), (CursorPos{24, 57}));
    screen.showProgress(48, std::string(32, ' '));
    EXPECT_EQ(screen.rowText(24), status);
    screen.showProgress(75, "123456789");  // cut at column 80
    const std::string cut = status + std::string(28, ' ') + "123456";
    EXPECT_EQ(screen.rowText(24), cut);
    EXPECT_EQ(screen.cursor(), (CursorPos{24, 57}));
    screen.writeLine({"next"});  // on row 25, and its line end scrolls
    EXPECT_EQ(screen.rowText(23), cut);
    EXPECT_EQ(screen.rowText(24), "next");
    EXPECT_EQ(screen.cursor(), (CursorPos{25, 1}));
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

TEST_F(TerminalConsoleTest, SendsCursorAddressingAndTracksTheColumn) {
    TerminalConsole console(toConsole[0], fromConsole[1]);
    answer("typed\x1b[12;34R");
    EXPECT_EQ(console.readCursor(), (CursorPos{12, 34}));
    console.writeLine({"SRV>:Bad ", "VELK.001"});  // not at column 1: a new row first
    console.showStatus("SRV>:Velkor started");
    console.bell();
    console.writeLine({" File not found "});
    console.writeLine({});
    console.writeLine({xs(70), ys(20)});
    console.placeCursor({25, 34});
    EXPECT_EQ(sent(),
              "\x1b[6n"
              "\r\nSRV>:Bad VELK.001\r\n"
              "\x1b[24;1HSRV>:Velkor started"
              "\a"
              "\r\n File not found \r\n"
              "\r\n" +
                  xs(70) + "\r\n" + ys(20) + "\r\n" + "\x1b[25;34H");
    EXPECT_EQ(console.cursor(), (CursorPos{25, 34}));
}

TEST_F(TerminalConsoleTest, ProgressIsAddressedOnRow24AndTheCursorSentBack) {
    TerminalConsole console(-1, fromConsole[1]);
    console.showStatus("SRV>:started");
    console.showProgress(14, "1/3 read");
    console.showProgress(78, "12345");  // what fits before column 81
    console.writeLine({"next"});
    EXPECT_EQ(sent(),
              "\x1b[24;1HSRV>:started"
              "\x1b[24;14H1/3 read\x1b[24;13H"
              "\x1b[24;78H123\x1b[24;13H"
              "\r\nnext\r\n");
    EXPECT_EQ(console.cursor(), (CursorPos{25, 1}));
}

TEST_F(TerminalConsoleTest, NoOrBadAnswerMeansRow1Column1) {
    TerminalConsole console(toConsole[0], fromConsole[1]);
    answer("\x1b[7R");
    hangUp();
    EXPECT_EQ(console.readCursor(), (CursorPos{1, 1}));
    EXPECT_EQ(console.readCursor(), (CursorPos{1, 1}));
    EXPECT_EQ(sent(), "\x1b[6n\x1b[6n");
}

TEST_F(TerminalConsoleTest, WithoutInputTheCursorIsNotAskedFor) {
    TerminalConsole console(-1, fromConsole[1]);
    EXPECT_EQ(console.readCursor(), (CursorPos{1, 1}));
    console.writeLine({"x"});
    EXPECT_EQ(sent(), "x\r\n");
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
