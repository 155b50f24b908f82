/*
 * Gives the wall clock as local time and the monotonic clock as milliseconds, and converts to
 * local time afresh only when the second has changed since the last conversion.
 */
#include <time.h>

#include "platform/clock.hpp"

namespace velkor {

LocalTime SystemClock::now() {
    timespec stamp{};
    clock_gettime(CLOCK_REALTIME, &stamp);
    // Within one second only the millisecond can differ, so the other fields are reused.
    if (stamp.tv_sec != convertedSecond_) {
        tm local{};
        localtime_r(&stamp.tv_sec, &local);
        converted_.year = local.tm_year + 1900;
        converted_.month = local.tm_mon + 1;
        converted_.day = local.tm_mday;
        converted_.hour = local.tm_hour;
        converted_.minute = local.tm_min;
        // A leap second reads as the last second of its minute.
        converted_.second = local.tm_sec > 59 ? 59 : local.tm_sec;
        convertedSecond_ = stamp.tv_sec;
    }
    LocalTime time = converted_;
    time.millisecond = static_cast<int>(stamp.tv_nsec / 1000000);
    return time;
}

long long SystemClock::steadyMilliseconds() {
    timespec stamp{};
    clock_gettime(CLOCK_MONOTONIC, &stamp);
    // 12 s and 345678901 ns give 12345; the cast widens the seconds before they are multiplied.
    return static_cast<long long>(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000;
}

}  // namespace velkor
