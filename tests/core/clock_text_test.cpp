#include "core/clock_text.hpp"

#include <gtest/gtest.h>
#include "support/fixed_clock.hpp"

namespace velkor {
namespace {

TEST(ClockTextTest, DateIsMonthDayYearWithLeadingZeros) {
    FixedClock clock(LocalTime{2024, 3, 7, 23, 59, 59, 999});
    EXPECT_EQ(dateText(clock), "03-07-2024");
    clock.set(LocalTime{1993, 12, 31, 0, 0, 0, 0});
    EXPECT_EQ(dateText(clock), "12-31-1993");
}

struct TimeCase {
    int hour, minute, second, millisecond;
    const char* text;
};

TEST(ClockTextTest, TimeIsRoundedToTheNearestSecond) {
    const TimeCase cases[] = {
        {0, 0, 0, 0, "00:00:00"},      {9, 5, 7, 499, "09:05:07"},    {9, 5, 7, 500, "09:05:08"},
        {13, 45, 59, 500, "13:46:00"}, {13, 59, 59, 700, "14:00:00"}, {23, 59, 59, 499, "23:59:59"},
        {23, 59, 59, 500, "00:00:00"},
    };
    for (const TimeCase& c : cases) {
        FixedClock clock(LocalTime{2024, 3, 7, c.hour, c.minute, c.second, c.millisecond});
        EXPECT_EQ(timeText(clock), c.text);
        // Rounding 23:59:59.500 up wraps the time to 00:00:00, but the date stays on March 7 and
        // isn't carried to the next day.
        EXPECT_EQ(dateText(clock), "03-07-2024");
    }
}

}  // namespace
}  // namespace velkor
