#include <time.h>

#include "platform/clock.hpp"

namespace velkor {

LocalTime SystemClock::now() {
    timespec stamp{};
    clock_gettime(CLOCK_REALTIME, &stamp);
    tm local{};
    localtime_r(&stamp.tv_sec, &local);
    LocalTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    // A leap second reads as the last second of its minute.
    time.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    time.millisecond = static_cast<int>(stamp.tv_nsec / 1000000);
    return time;
}

long long SystemClock::steadyMilliseconds() {
    timespec stamp{};
    clock_gettime(CLOCK_MONOTONIC, &stamp);
    return static_cast<long long>(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000;
}

}  // namespace velkor
