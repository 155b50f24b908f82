// Where a batch's entries go in the report or the log: over an end-of-file mark among the
// file's last bytes, as DOS programs append, or else at its end.
#include "core/append_plan.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/memory_file_system.hpp"

namespace velkor {
namespace {

TEST(AppendPlanTest, AppendsOverAnEndOfFileMarkInTheLastBytes) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"", "NEW\r\n"},
        {"OLD\r\n", "OLD\r\nNEW\r\n"},
        {"OLD\r\n\x1a", "OLD\r\nNEW\r\n"},
        {"OLD\x1a\x1a\x1a", "OLDNEW\r\n"},
        {"AB\x1a"
         "0123456789",
         "ABNEW\r\n456789"},
        {"\x1a" + std::string(128, '-'), "\x1a" + std::string(128, '-') + "NEW\r\n"},
        {"A\x1a" + std::string(126, '-'), "ANEW\r\n" + std::string(122, '-')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before.substr(0, 16)));
        test::MemoryFileSystem fs;
        FileTable files{fs};
        fs.write("LOG", c.before);
        const std::vector<Text> texts{"NEW\r\n"};
        AppendPlan plan;
        ASSERT_FALSE(planAppends(files, 1, "LOG", texts, plan));
        std::size_t whole = 0;
        ASSERT_FALSE(writeAppends(files, 1, plan, 1, whole));
        EXPECT_EQ(whole, 1u);
        ASSERT_FALSE(closeAppends(files, 1));
        EXPECT_EQ(fs.read("LOG"), c.after);
    }
}

}  // namespace
}  // namespace velkor
