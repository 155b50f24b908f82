#include "core/clock_text.hpp"

#include <charconv>
#include <initializer_list>
#include <string>

namespace velkor {

namespace {

constexpr int secondsPerMinute = 60;
constexpr int secondsPerHour = 3600;
constexpr int secondsPerDay = 86400;

// Each value in its width with leading zeros, the separator between them; a value wider
// than its width is written whole.
Text paddedFields(std::initializer_list<int> values, std::size_t width, char separator) {
    Text text;
    for (const int value : values) {
        if (!text.empty()) {
            text += separator;
        }
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const auto count = static_cast<std::size_t>(end - digits);
        if (count < width) {
            text.append(width - count, '0');
        }
        text.append(digits, count);
    }
    return text;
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
    return paddedFields({time.month, time.day}, 2, '-') + "-" + paddedFields({time.year}, 4, '-');
}

Text timeText(Clock& clock) {
    int seconds = roundedSecondOfDay(clock.now());
    int hours = seconds / secondsPerHour;
    int minutes = seconds % secondsPerHour / secondsPerMinute;
    return paddedFields({hours, minutes, seconds % secondsPerMinute}, 2, ':');
}

}  // namespace velkor
