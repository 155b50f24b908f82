#include "run/host_params_reader.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/failure.hpp"
#include "platform/consoles/transcript_console.hpp"
#include "support/fixed_clock.hpp"
#include "support/memory_file_system.hpp"

namespace velkor::test {
namespace {

// Reads PARMS.BB in the current directory, as a run does.
HostParams readIn(MemoryFileSystem& fs) {
    std::ostringstream out;
    TranscriptConsole console(out);
    FixedClock clock({});
    RunState run(fs, console, clock);
    return readHostParams(run);
}

HostParams readFrom(const std::string& parmsBytes) {
    MemoryFileSystem files;
    files.write("PARMS.BB", parmsBytes);
    return readIn(files);
}

struct LineCase {
    std::string line;
    HostParams expected;
};

TEST(HostParams, OneLineEach) {
    const std::string seventy(70, 'X');
    // Keys match by their beginning and in either case, after leading spaces but not after a tab.
    // A line without an equals sign is itself the value. The limit of 60 characters is applied
    // before the leading blank is dropped, so a space and 70 X leave 59 X.
    const LineCase cases[] = {
        {"bb_sign = n0call", {.bbsCall = "N0CALL"}},
        {"   MSG_DIR=c:\\bb\\msg\\", {.bodyDir = "C:\\BB\\MSG\\"}},
        {"BB_HIER_ADDR = abc.def", {.hierAddress = ".ABC.DEF"}},
        {"BB_HIER_ADDR = .abc.def", {.hierAddress = ".ABC.DEF"}},
        {"BB_HIER_ADDR =", {.hierAddress = "."}},
        {"BB_SIGNATURE = X", {.bbsCall = "X"}},
        {"BB_SIGN N0CALL", {.bbsCall = "BB_SIGN N0CALL"}},
        {"\tBB_SIGN=N0CALL", {}},
        {"; BB_SIGN = N0CALL", {}},
        {"MSG_FILE=" + seventy, {.indexFile = std::string(60, 'X')}},
        {"MSG_FILE= " + seventy, {.indexFile = std::string(59, 'X')}},
        {";velkor_dir = c:\\velkor\\", {.homeDir = "C:\\VELKOR\\"}},
        {"MSG_DIRS = a", {.bodyDir = "A"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(readFrom(c.line + "\r\n"), c.expected);
    }
}

TEST(HostParams, ReadingStopsAtTheFourthCountedKeyLine) {
    const std::string keys = "BB_SIGN=A\r\nMSG_FILE=B\r\nMSG_DIR=C\r\nBB_HIER_ADDR=D\r\n";
    EXPECT_EQ(readFrom(keys + ";VELKOR_DIR=H\\\r\n"),
              (HostParams{.bbsCall = "A", .indexFile = "B", .bodyDir = "C", .hierAddress = ".D"}));
    // The home directory line does not use up one of the four, so it is read when it stands ahead
    // of them.
    EXPECT_EQ(readFrom(";VELKOR_DIR=H\\\r\n" + keys).homeDir, "H\\");
    // A repeated key counts each time and its later value wins: two BB_SIGN, MSG_FILE and MSG_DIR
    // make four, so BB_HIER_ADDR is not reached.
    EXPECT_EQ(readFrom("BB_SIGN=A\r\nBB_SIGN=E\r\nMSG_FILE=B\r\nMSG_DIR=C\r\nBB_HIER_ADDR=D\r\n"),
              (HostParams{.bbsCall = "E", .indexFile = "B", .bodyDir = "C"}));
    EXPECT_EQ(readFrom("BB_SIGN=A\r\nMSG_FILE=B\r\n"),
              (HostParams{.bbsCall = "A", .indexFile = "B"}));
    EXPECT_EQ(readFrom(""), HostParams{});
    EXPECT_EQ(readFrom("nothing here\r\n"), HostParams{});
}

TEST(HostParams, MissingFileFailsWithNotFound) {
    MemoryFileSystem files;
    try {
        readIn(files);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::fileNotFound);
    }
}

}  // namespace
}  // namespace velkor::test
