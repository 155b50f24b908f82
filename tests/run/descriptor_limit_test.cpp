// A batch holds two descriptors per body until it is put in place (the replacement and
// the old file). Under a low limit of open files, as a Pi often has, a large --batch is
// cut to what the limit allows, and the run ends as one with the default batch.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "sample_fixture.hpp"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;

// The bodies and the index: what the run changes apart from the report and the log,
// whose lines give the time of the run.
std::map<std::string, std::string> bodiesAndIndex(const TempDir& dir) {
    std::map<std::string, std::string> kept;
    for (const auto& [name, bytes] : treeOf(dir.path())) {
        if (name.find("VELK.OUT") == std::string::npos && name.find(".LOG") == std::string::npos) {
            kept[name] = bytes;
        }
    }
    return kept;
}

TEST(DescriptorLimit, ALargeBatchFitsTheLimitOfOpenFiles) {
    if (crossBuild) {
        GTEST_SKIP() << "the emulator needs descriptors of its own";
    }
    TempDir plain;
    TempDir limited;
    makeSampleBase(plain);
    makeSampleBase(limited);
    const ProgramResult normal = runProgram(plain.path(), VELKOR_BINARY, {});
    // 17 bodies are stripped: 34 descriptors would be more than the 30 allowed.
    const ProgramResult cut = runHostProgram(
        limited.path(), "sh", {"-c", "ulimit -n 30 && exec \"$0\" --batch=4096", VELKOR_BINARY});
    EXPECT_EQ(normal.status, 0) << normal.err;
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.err, "");
    EXPECT_NE(cut.out.find(" 17 Files processed"), std::string::npos) << cut.out;
    EXPECT_TRUE(bodiesAndIndex(limited) == bodiesAndIndex(plain));
}

}  // namespace
}  // namespace velkor::test
