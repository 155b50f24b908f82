#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock.hpp"

namespace velkor {
namespace {

bool sameSecond(const LocalTime& read, const tm& local) {
    return read.year == local.tm_year + 1900 && read.month == local.tm_mon + 1 &&
           read.day == local.tm_mday && read.hour == local.tm_hour && read.minute == local.tm_min &&
           read.second == local.tm_sec;
}

// The second now, read as the clock reads it: time() is the coarse clock, which may still
// show the second before while the clock's own source has turned.
time_t secondNow() {
    timespec stamp{};
    clock_gettime(CLOCK_REALTIME, &stamp);
    return stamp.tv_sec;
}

// Reads the clock until one read falls between two readings of the same second, and
// checks it against that second's own local time.
void expectLocalTimeOfItsSecond(SystemClock& clock) {
    for (int tries = 0; tries < 100; ++tries) {
        const time_t before = secondNow();
        const LocalTime read = clock.now();
        if (secondNow() != before) {
            continue;
        }
        tm local{};
        localtime_r(&before, &local);
        EXPECT_TRUE(sameSecond(read, local) || local.tm_sec > 59);
        EXPECT_GE(read.millisecond, 0);
        EXPECT_LT(read.millisecond, 1000);
        return;
    }
    ADD_FAILURE() << "the clock never stood still for one read";
}

// The local time kept for the second last read must not outlive that second.
TEST(SystemClockTest, EachReadGivesTheLocalTimeOfItsOwnSecond) {
    SystemClock clock;
    expectLocalTimeOfItsSecond(clock);
    expectLocalTimeOfItsSecond(clock);
    const time_t start = secondNow();
    while (secondNow() == start) {
        timespec pause{0, 10000000};
        nanosleep(&pause, nullptr);
    }
    expectLocalTimeOfItsSecond(clock);
}

}  // namespace
}  // namespace velkor
