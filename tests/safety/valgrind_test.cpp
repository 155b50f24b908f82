// The velkor binary under valgrind over the bundled sample base: a run that strips, a
// second run over what the first left, and a run whose index is a directory (the
// failure handler's way). Skipped when valgrind is not installed, in the sanitizer
// build, whose binary valgrind cannot run, and in a cross build, whose binary is not
// the build machine's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "harness/sample_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

bool valgrindInstalled() {
    return std::system("command -v valgrind >/dev/null 2>&1") == 0;
}

ProgramResult underValgrind(const TempDir& dir, const std::vector<std::string>& tail) {
    std::vector<std::string> arguments = {"-q", "--error-exitcode=99", "--leak-check=full",
                                          VELKOR_BINARY};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return runHostProgram(dir.path(), "valgrind", arguments);
}

TEST(Valgrind, ReportsNothingOverTheSampleBase) {
    if (sanitized || crossBuild || !valgrindInstalled()) {
        GTEST_SKIP() << "valgrind is not installed, or this is the sanitizer or a cross build";
    }
    TempDir dir;
    makeSampleBase(dir);
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{"h", "l", "(2)", "/001/002/"}, {"h", "l", "/001/002/"}}) {
        const ProgramResult result = underValgrind(dir, tail);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find(" Files processed "), std::string::npos) << result.out;
    }
    std::filesystem::remove(dir.pathOf("MAIL/MESSAGES.IDX"));
    dir.makeDir("MAIL/MESSAGES.IDX");
    const ProgramResult result = underValgrind(dir, {"h", "l"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err,
              "velkor: MAIL\\MESSAGES.IDX (host path MAIL/MESSAGES.IDX): Is a directory (Error # "
              "75; VELKOR\\VELK.001 not rewritten, its messages are looked at again next run)\n");
    EXPECT_NE(result.out.find("Error # 75 "), std::string::npos) << result.out;
}

}  // namespace
}  // namespace velkor::test
