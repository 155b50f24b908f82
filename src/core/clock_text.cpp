#include "core/clock_text.hpp"

#include <string>

namespace velkor {

namespace {

constexpr int secondsPerMinute = 60;
constexpr int secondsPerHour = 3600;
constexpr int secondsPerDay = 86400;

Text paddedDigits(int value, std::size_t width) {
    Text digits = std::to_string(value);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// Seconds since midnight, half a second or more rounding up; past midnight the count
// starts again at 0, the date is left as it is.
int roundedSecondOfDay(const LocalTime& time) {
    int seconds = time.hour * secondsPerHour + time.minute * secondsPerMinute + time.second;
    if (time.millisecond >= 500) {
        ++seconds;
    }
    return seconds % secondsPerDay;
}

}  // namespace

Text dateText(Clock& clock) {
    LocalTime time = clock.now();
    return paddedDigits(time.month, 2) + "-" + paddedDigits(time.day, 2) + "-" +
           paddedDigits(time.year, 4);
}

Text timeText(Clock& clock) {
    int seconds = roundedSecondOfDay(clock.now());
    int hours = seconds / secondsPerHour;
    int minutes = seconds % secondsPerHour / secondsPerMinute;
    return paddedDigits(hours, 2) + ":" + paddedDigits(minutes, 2) + ":" +
           paddedDigits(seconds % secondsPerMinute, 2);
}

}  // namespace velkor
