// The stream that hands its lines over one by one, as standard error's lines go to the
// terminal's flow.

#include "platform/consoles/line_stream.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(LineStreamTest, EachLineIsHandedOverWithoutItsLineEndAndTheLastOneAtTheEnd) {
    std::vector<std::string> lines;
    {
        LineStream stream([&lines](std::string_view line) { lines.emplace_back(line); });
        stream << "velkor: "
               << "VELK.009"
               << ": No such file or directory (Error # " << 53 << ")\n";
        stream << "\n" << 'x' << "\nrest without its line end";
        EXPECT_EQ(lines.size(), 3u);
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"velkor: VELK.009: No such file or directory (Error # 53)",
                                        "", "x", "rest without its line end"}));
}

}  // namespace
}  // namespace velkor
