// What a directory's times prove of a listing read from it: a change made after the read
// that left the times as they were may hide in it unless the last change is dated before
// the tick of the read.
#include "platform/files/stamped_listing.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

constexpr time_t someSecond = 1'700'000'000;

timespec at(time_t seconds, long nanoseconds) {
    timespec time{};
    time.tv_sec = seconds;
    time.tv_nsec = nanoseconds;
    return time;
}

TEST(StampedListingTest, AListingIsTrustedOnlyWhenReadAfterTheTickOfTheLastChange) {
    const struct {
        const char* what;
        timespec modified;
        timespec readAt;
        bool racy;
    } cases[] = {
        {"read a nanosecond after", at(someSecond, 123'456'789), at(someSecond, 123'456'790),
         false},
        {"read in the same nanosecond", at(someSecond, 123'456'789), at(someSecond, 123'456'789),
         true},
        {"modified after the read", at(someSecond, 123'456'789), at(someSecond, 123'456'788), true},
        {"modified a second after the read", at(someSecond + 1, 5), at(someSecond, 999'999'999),
         true},
        {"read seconds after", at(someSecond, 999'999'999), at(someSecond + 5, 0), false},
        // Dated in hundredths of a second: a change later in the hundredth would get the
        // same time.
        {"same hundredth", at(someSecond, 10'000'000), at(someSecond, 19'999'999), true},
        {"next hundredth", at(someSecond, 10'000'000), at(someSecond, 20'000'000), false},
        {"dated in microseconds, same one", at(someSecond, 1'000), at(someSecond, 1'999), true},
        {"dated in microseconds, next one", at(someSecond, 1'000), at(someSecond, 2'000), false},
        // Dated in whole seconds, perhaps even ones: not trusted within two seconds.
        {"whole seconds, same second", at(someSecond, 0), at(someSecond, 500'000'000), true},
        {"whole seconds, next second", at(someSecond, 0), at(someSecond + 1, 999'999'999), true},
        {"whole seconds, two seconds on", at(someSecond, 0), at(someSecond + 2, 0), false},
        {"before 1970", at(-10, 0), at(-7, 0), false},
        {"before 1970, same second", at(-10, 0), at(-10, 1), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changeMayHideAfterRead(c.modified, c.readAt), c.racy) << c.what;
    }
}

}  // namespace
}  // namespace velkor
