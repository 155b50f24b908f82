// The in-memory screen the whole-run tests read: the 80-column rule, the status row and
// the scroll of a 25-row screen.

#include "support/memory_screen.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velkor {
namespace {

std::string xs(std::size_t n) {
    return std::string(n, 'x');
}
std::string ys(std::size_t n) {
    return std::string(n, 'y');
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
    screen.showProgress(48, "12/40 read, 3 stripped", {});
    EXPECT_EQ(screen.rowText(24), status + " 12/40 read, 3 stripped");
    EXPECT_EQ(screen.cursor(), (CursorPos{24, 57}));
    screen.showProgress(48, std::string(32, ' '), {});
    EXPECT_EQ(screen.rowText(24), status);
    screen.showProgress(75, "123456789", {});  // cut at column 80
    const std::string cut = status + std::string(28, ' ') + "123456";
    EXPECT_EQ(screen.rowText(24), cut);
    EXPECT_EQ(screen.cursor(), (CursorPos{24, 57}));
    screen.writeLine({"next"});  // on row 25, and its line end scrolls
    EXPECT_EQ(screen.rowText(23), cut);
    EXPECT_EQ(screen.rowText(24), "next");
    EXPECT_EQ(screen.cursor(), (CursorPos{25, 1}));
}

}  // namespace
}  // namespace velkor
