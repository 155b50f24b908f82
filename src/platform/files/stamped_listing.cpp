#include "platform/files/stamped_listing.hpp"

namespace velkor {

namespace {

constexpr long nanosecondsPerSecond = 1'000'000'000;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The coarsest step below a second, a power of ten nanoseconds, that the nanoseconds of
// a time the file system gave are a whole number of: it dates changes no finer, as far as
// that time shows.
long datingStep(long nanoseconds) {
    long step = 1;
    while (step < nanosecondsPerSecond / 10 && nanoseconds % (step * 10) == 0) {
        step *= 10;
    }
    return step;
}

// The earliest time the file system, dating changes as finely as modified shows, can give
// a change made at moment or later: moment cut down to that step; a second before the
// whole second of moment for a time in whole seconds, which may come from one that keeps
// only even seconds.
timespec earliestDateFrom(timespec moment, const timespec& modified) {
    if (modified.tv_nsec == 0) {
        timespec earliest{};
        earliest.tv_sec = moment.tv_sec - 1;
        return earliest;
    }
    moment.tv_nsec -= moment.tv_nsec % datingStep(modified.tv_nsec);
    return moment;
}

}  // namespace

bool DirectoryStamp::operator==(const DirectoryStamp& other) const {
    return sameDirectory(other) && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

bool changeMayHideAfterRead(const timespec& modified, const timespec& readAt) {
    return !earlier(modified, earliestDateFrom(readAt, modified));
}

bool StampedListing::provesAbsence(const DirectoryStamp& now) const {
    return unchangedByRun_ && now == stamp_ && !changeMayHideAfterRead(stamp_.modified, readAt_);
}

}  // namespace velkor
