// The replacement file a killed run left behind, removed from the directory of a name
// prefix: the body directory or the home directory of the run.
#include <gtest/gtest.h>

#include "core/file_table.hpp"
#include "platform/posix_file_system.hpp"
#include "support/current_dir.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {
namespace {

TEST(StaleReplacement, RemovedFromTheDirectoryOfThePrefix) {
    static const struct {
        const char* prefix;
        const char* leftBehind;
        bool removed;
    } cases[] = {
        {"MSG\\", "MSG/VELKOR.$$$", true},
        {"msg/", "MSG/velkor.$$$", true},
        {"MSG\\OLD", "MSG/VELKOR.$$$", true},  // bodies named MSG\OLDBB1.MSG
        {"", "VELKOR.$$$", true},
        {"MSG", "VELKOR.$$$", true},  // bodies named MSGBB1.MSG in the current directory
        {"MSG\\", "VELKOR.$$$", false},
        {"NOWHERE\\", "MSG/VELKOR.$$$", false},
        // Not a spelling the program makes: the body directory is not read to find it.
        {"MSG\\", "MSG/Velkor.$$$", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.makeDir("MSG");
        dir.write(c.leftBehind, "half a body");
        dir.write("MSG/BB1.MSG", "R:1\r\n");
        CurrentDir inside(dir.path());
        PosixFileSystem fs;
        FileTable files(fs);
        files.removeStaleReplacement(c.prefix);
        EXPECT_EQ(dir.exists(c.leftBehind), !c.removed) << c.prefix;
        EXPECT_EQ(dir.read("MSG/BB1.MSG"), "R:1\r\n");
    }
}

// Only a plain file of that name is removed.
TEST(StaleReplacement, DirectoryOfThatNameStays) {
    TempDir dir;
    dir.makeDir("VELKOR.$$$");
    CurrentDir inside(dir.path());
    PosixFileSystem fs;
    FileTable files(fs);
    files.removeStaleReplacement("");
    EXPECT_TRUE(dir.exists("VELKOR.$$$"));
}

}  // namespace
}  // namespace velkor::test
