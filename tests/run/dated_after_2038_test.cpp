// Files and directories dated after 2038, where a 32-bit time_t ends: a run over the
// sample base with every file and directory in it dated 1 January 2040 does what it does
// on the base as made, byte for byte, both for real and as a preview.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_harness.hpp"
#include "sample_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {
namespace {

static_assert(sizeof(std::time_t) == 8, "a 64-bit time_t on every target");

// 2040-01-01 00:00:00 UTC.
constexpr std::time_t year2040 = 2208988800;

// Dates everything inside dir (not dir itself) to 2040.
void dateAfter2038(const TempDir& dir) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        paths.push_back(entry.path().string());
    }
    ASSERT_FALSE(paths.empty());
    const timespec times[2] = {{year2040, 0}, {year2040, 0}};
    for (const std::string& path : paths) {
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    struct stat info {};
    ASSERT_EQ(::stat(dir.pathOf("PARMS.BB").c_str(), &info), 0);
    ASSERT_EQ(info.st_mtim.tv_sec, year2040);
}

TEST(DatedAfter2038, ARunFindsAndStripsAsOnTheBaseAsMade) {
    for (const bool dryRun : {false, true}) {
        TempDir asMade;
        TempDir dated;
        makeSampleBase(asMade);
        makeSampleBase(dated);
        dateAfter2038(dated);
        const RunSetup setup{.arguments = {"h", "l", "/001/002/"}, .dryRun = dryRun};
        const std::string expected = runIn(asMade, setup);
        ASSERT_NE(expected.find(" Files processed "), std::string::npos) << expected;
        EXPECT_EQ(runIn(dated, setup), expected) << (dryRun ? "preview" : "run");
        EXPECT_EQ(treeOf(dated.path()), treeOf(asMade.path())) << (dryRun ? "preview" : "run");
    }
}

}  // namespace
}  // namespace velkor::test
