#include "run/status_progress.hpp"

#include <algorithm>
#include <chrono>
#include <string>

namespace velkor {

namespace {

// Milliseconds from a fixed day to the local time; their difference is the time passed,
// but for a jump of the clock.
std::int64_t millisecondsOf(const LocalTime& time) {
    using namespace std::chrono;
    const sys_days date = year_month_day{year{time.year}, month{static_cast<unsigned>(time.month)},
                                         day{static_cast<unsigned>(time.day)}};
    const milliseconds sinceDay = hours{time.hour} + minutes{time.minute} + seconds{time.second} +
                                  milliseconds{time.millisecond};
    return duration_cast<milliseconds>(date.time_since_epoch() + sinceDay).count();
}

std::string progressText(const ScanState& scan) {
    return std::to_string(scan.recordsJudged) + "/" + std::to_string(scan.recordsToJudge) +
           " read, " + std::to_string(scan.messagesStripped) + " stripped";
}

std::string shortProgressText(std::string_view configName, const ScanState& scan) {
    return std::string(configName) + " " + std::to_string(scan.recordsJudged) + "/" +
           std::to_string(scan.recordsToJudge) + " " + std::to_string(scan.messagesStripped) +
           " stripped";
}

}  // namespace

StatusProgress::StatusProgress(RunState& run, std::string_view statusLine,
                               std::string_view configName)
    : console_(run.console), configName_(configName), startMs_(millisecondsOf(run.clock.now())) {
    const std::string_view shown = statusLine.substr(0, statusLineLength);
    const std::size_t lastWord = shown.find_last_not_of(' ');
    const int used = lastWord == std::string_view::npos ? 0 : static_cast<int>(lastWord) + 1;
    column_ = used + 2;
    width_ = std::max(statusLineLength - used - 1, 0);
}

// Writing the blanks may not throw out of the destructor, also when the scan has ended
// by a failure: a console that cannot be written to is no reason to stop the run.
StatusProgress::~StatusProgress() {
    if (!shownMs_) {
        return;
    }
    try {
        console_.showProgress(column_, std::string(static_cast<std::size_t>(width_), ' '), {});
    } catch (...) {
    }
}

void StatusProgress::recordJudged(RunState& run, const ScanState& scan) {
    if (width_ == 0 || !due(millisecondsOf(run.clock.now()))) {
        return;
    }
    std::string text = progressText(scan);
    text.resize(static_cast<std::size_t>(width_), ' ');
    console_.showProgress(column_, text, shortProgressText(configName_, scan));
}

// A clock set back (the end of summer time) starts the waits again from its new time.
bool StatusProgress::due(std::int64_t nowMs) {
    startMs_ = std::min(startMs_, nowMs);
    if (shownMs_) {
        shownMs_ = std::min(*shownMs_, nowMs);
    }
    if (nowMs - startMs_ < firstAfterMs || (shownMs_ && nowMs - *shownMs_ < everyMs)) {
        return false;
    }
    shownMs_ = nowMs;
    return true;
}

}  // namespace velkor
