#pragma once
// The wall clock, local time. Injected so that tests run on a fixed time.

namespace velkor {

struct LocalTime {
    int year = 1993;
    int month = 1;
    int day = 15;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
    // Milliseconds on a clock that only goes forward, for how long something has taken;
    // a clock that does not run gives 0 always.
    virtual long long steadyMilliseconds() { return 0; }
};

// The local time of the last second read is kept: the scan reads the clock for every
// record, and the conversion to local time costs more than the reading.
class SystemClock : public Clock {
public:
    LocalTime now() override;
    long long steadyMilliseconds() override;

private:
    long long convertedSecond_ = -1;
    LocalTime converted_;
};

}  // namespace velkor
