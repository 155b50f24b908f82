#include "strip/strip_count_line.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "strip/strip_fixture.hpp"

namespace velkor::test {
namespace {

struct CountLineCase {
    const char* name;
    const char* bbsCall;
    const char* hierAddress;
    float bytes;
    float headers;
    LocalTime time;
    const char* line;
};

// GoogleTest finds this by its parameter type and prints the row's name in place of the struct's
// raw bytes.
void PrintTo(const CountLineCase& c, std::ostream* os) {
    *os << c.name;
}

// The example's line has 77 characters before its line end.
const CountLineCase countLineCases[] = {
    {"Example", "N0CALL", ".#REG.ST.USA.NA", 312, 6, stripTestTime(),
     "R:930115/1405 @:N0CALL.#REG.ST.USA.NA [Velkor removed 312 bytes in 6 Headers]\r\n"},
    {"HierarchyCutToFifteen", "N0CALL", ".#REG.ST.USA.NA.EU", 312, 6, stripTestTime(),
     "R:930115/1405 @:N0CALL.#REG.ST.USA.NA [Velkor removed 312 bytes in 6 Headers]\r\n"},
    {"LineCutToSeventyNine", "DL0ABCDEF", ".#REG.ST.USA.NA", 12345, 99, stripTestTime(),
     "R:930115/1405 @:DL0ABCDEF.#REG.ST.USA.NA [Velkor removed 12345 bytes in 99 Head\r\n"},
    {"YearMonthDayAndHourMinute", "N0ORG", ".#ENG.MA.USA.NA", 45, 2,
     LocalTime{2003, 12, 7, 9, 59, 12, 0},
     "R:031207/0959 @:N0ORG.#ENG.MA.USA.NA [Velkor removed 45 bytes in 2 Headers]\r\n"},
};

class StripCountLineTest : public StripFixture,
                           public ::testing::WithParamInterface<CountLineCase> {};

TEST_P(StripCountLineTest, BuildsTheRoutingLine) {
    const CountLineCase& c = GetParam();
    run.params.bbsCall = c.bbsCall;
    run.params.hierAddress = c.hierAddress;
    clock.set(c.time);
    EXPECT_EQ(stripCountLine(run, c.bytes, c.headers), c.line);
}

// The names become parts of test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Lines, StripCountLineTest, ::testing::ValuesIn(countLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::test
