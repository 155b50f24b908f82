// The scan's progress at the free end of the status line: when it shows, how often, what
// it says, that it is cleared when the scan ends, and that the transcript never has it.
#include "run/status_progress.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/memory_run.hpp"
#include "support/fixed_clock.hpp"
#include "support/memory_file_system.hpp"
#include "support/memory_screen.hpp"
#include "support/message_base.hpp"

namespace velkor::test {
namespace {

const std::string status001 = "SRV>:Velkor V2.12D processing VELK.001 started";
const std::string status002 = "SRV>:Velkor V2.12D processing VELK.002 started";

LocalTime at(int hour, int minute, int second, int millisecond) {
    return LocalTime{2026, 12, 22, hour, minute, second, millisecond};
}

// Row 24 as a screen shows it that held 80 x's before the status line was shown: the
// status line covers 56 columns, the progress goes from column 48 to 79.
std::string row24(const std::optional<std::string>& progress) {
    if (!progress) {
        return status001 + std::string(10, ' ') + std::string(24, 'x');
    }
    std::string field = *progress;
    field.resize(32, ' ');
    return status001 + " " + field + "x";
}

// One record judged at a time of the clock, and row 24 after it; nullopt: no progress
// shown yet.
struct Step {
    LocalTime time;
    int judged;
    int stripped;
    std::optional<std::string> shown;
};

struct Timeline {
    const char* name;
    LocalTime start;
    std::vector<Step> steps;
};

TEST(StatusProgressTest, ShowsAfterASecondAtMostFourTimesASecondAndIsClearedAtTheEnd) {
    const std::vector<Timeline> timelines = {
        {"under a second",
         at(14, 5, 33, 0),
         {{at(14, 5, 33, 400), 1, 0, std::nullopt}, {at(14, 5, 33, 999), 2, 1, std::nullopt}}},
        {"after a second, then every quarter",
         at(14, 5, 33, 0),
         {{at(14, 5, 33, 999), 1, 0, std::nullopt},
          {at(14, 5, 34, 0), 2, 0, "2/9 read, 0 stripped"},
          {at(14, 5, 34, 249), 3, 1, "2/9 read, 0 stripped"},
          {at(14, 5, 34, 250), 4, 2, "4/9 read, 2 stripped"},
          {at(14, 5, 36, 0), 9, 7, "9/9 read, 7 stripped"}}},
        {"over midnight",
         LocalTime{2026, 12, 31, 23, 59, 59, 500},
         {{LocalTime{2027, 1, 1, 0, 0, 0, 400}, 1, 0, std::nullopt},
          {LocalTime{2027, 1, 1, 0, 0, 0, 500}, 2, 1, "2/9 read, 1 stripped"}}},
        {"clock set back an hour",
         at(14, 5, 33, 0),
         {{at(14, 5, 34, 500), 1, 1, "1/9 read, 1 stripped"},
          {at(13, 5, 34, 600), 2, 1, "1/9 read, 1 stripped"},
          {at(13, 5, 35, 599), 3, 2, "1/9 read, 1 stripped"},
          {at(13, 5, 35, 600), 4, 2, "4/9 read, 2 stripped"}}},
    };
    for (const Timeline& timeline : timelines) {
        MemoryFileSystem fs;
        MemoryScreen screen({24, 1});
        screen.writeLine({std::string(80, 'x')});
        FixedClock clock(timeline.start);
        RunState run(fs, screen, clock);
        screen.showStatus(status001 + std::string(10, ' '));
        bool shown = false;
        {
            StatusProgress progress(run, status001 + std::string(10, ' '), "VELK.001");
            ScanState scan;
            scan.recordsToJudge = 9;
            for (const Step& step : timeline.steps) {
                clock.set(step.time);
                scan.recordsJudged = step.judged;
                scan.messagesStripped = step.stripped;
                progress.recordJudged(run, scan);
                EXPECT_EQ(screen.rowText(24), row24(step.shown))
                    << timeline.name << ", record " << step.judged;
                EXPECT_EQ(screen.cursor(), (CursorPos{24, 57})) << timeline.name;
                shown = shown || step.shown;
            }
        }
        EXPECT_EQ(screen.rowText(24), shown ? row24("") : row24(std::nullopt)) << timeline.name;
    }
}

TEST(StatusProgressTest, AStatusLineWithNoFreeEndGetsNoProgress) {
    MemoryFileSystem fs;
    MemoryScreen screen;
    FixedClock clock(at(14, 5, 33, 0));
    RunState run(fs, screen, clock);
    const std::string full(90, 'S');
    screen.showStatus(full.substr(0, 79));
    StatusProgress progress(run, full, "VELK.001");
    clock.set(at(14, 5, 40, 0));
    progress.recordJudged(run, ScanState{.recordsToJudge = 9, .recordsJudged = 1, .done = {}});
    EXPECT_EQ(screen.rowText(24), full.substr(0, 79));
}

// A clock that moves on a second at every reading, so that every record of a scan is a
// second after the one before.
class SecondPerReading : public Clock {
public:
    LocalTime now() override {
        const int second = 33 + readings_++;
        return at(14, 5 + second / 60, second % 60, 0);
    }

private:
    int readings_ = 0;
};

// Records row 24, and the short form a narrow terminal would show, whenever progress is
// shown or cleared.
class ProgressRecordingScreen : public MemoryScreen {
public:
    std::vector<std::string> rows;
    std::vector<std::string> narrowRows;

    void showProgress(int column, std::string_view text, std::string_view narrowRow) override {
        MemoryScreen::showProgress(column, text, narrowRow);
        rows.push_back(rowText(24));
        narrowRows.emplace_back(narrowRow);
    }
};

// Three bulletins for VELK.001; VELK.002 is missing, so that its status line and
// failure line follow the first scan.
class SlowRun : public ::testing::Test {
protected:
    void SetUp() override {
        files.write("PARMS.BB", parmsText({{"BB_SIGN", "N0BBS"},
                                           {"MSG_FILE", "MSGS.IDX"},
                                           {"MSG_DIR", "MSG\\"},
                                           {"BB_HIER_ADDR", "#NCA.CA.USA.NOAM"}}));
        files.write("VELK.001",
                    "LAST_MSG = 100\r\nSTRIP_SIZE = 50\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n"
                    "SEARCH\r\nLOOK_ONE = \"*\"\r\nSTRIP_TYPE = \"B\"\r\nEND_SEARCH\r\n");
        const std::string body =
            "R:261222/1405Z @:N0BBS.#NCA.CA.USA.NOAM\r\nR:261221/0912Z @:K1ABC.#WMA.MA.USA.NOAM\r\n"
            "R:261220/0800Z @:N0ORG.#ECT.CT.USA.NOAM\r\n\r\nHello.\r\n";
        writeMessageBase(files, {{.number = 101, .body = body},
                                 {.number = 102, .body = body},
                                 {.number = 103, .body = body}});
    }

    std::unique_ptr<MemoryFileSystem> home = memoryHomeOn();
    MemoryFileSystem& files = *home;
    SecondPerReading clock;
    const RunSetup setup{.arguments = {"/1/2/"}, .clock = &clock};
};

// The time of day in "ran at (hh:mm:ss)" depends on how often the run reads the clock.
std::string withoutTime(std::string text) {
    const std::size_t from = text.find("ran at (");
    return from == std::string::npos ? text : text.replace(from + 8, 8, "hh:mm:ss");
}

TEST_F(SlowRun, TheScreenShowsEachRecordAndIsClearedBeforeTheNextStatusLine) {
    ProgressRecordingScreen screen;
    runInMemory(files, setup, screen);
    EXPECT_EQ(screen.rows,
              (std::vector<std::string>{status001 + " 1/3 read, 1 stripped",
                                        status001 + " 2/3 read, 2 stripped",
                                        status001 + " 3/3 read, 3 stripped", status001}));
    EXPECT_EQ(screen.narrowRows,
              (std::vector<std::string>{"VELK.001 1/3 1 stripped", "VELK.001 2/3 2 stripped",
                                        "VELK.001 3/3 3 stripped", ""}));
    EXPECT_EQ(screen.rowText(22), status002);
    EXPECT_EQ(screen.rowText(23), "Couldn't find Config.file VELK.002 Velkor aborting this file !");
    EXPECT_EQ(withoutTime(screen.rowText(24)), "SRV>:Velkor ran at (hh:mm:ss)  3 Files processed");
}

TEST_F(SlowRun, TheTranscriptHasNoProgressLines) {
    const std::string closing =
        std::string("SRV>:Velkor ran at (hh:mm:ss)  3 Files processed ") + std::string(30, ' ');
    EXPECT_EQ(withoutTime(runInMemory(files, setup).transcript),
              status001 + std::string(10, ' ') + "\n" + status002 + std::string(10, ' ') + "\n" +
                  "\aCouldn't find Config.file VELK.002 Velkor aborting this file ! \n\n" +
                  closing.substr(0, 79) + "\n");
}

}  // namespace
}  // namespace velkor::test
