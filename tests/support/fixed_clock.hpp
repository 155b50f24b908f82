#pragma once
// A clock that stands at the time it is given, for runs whose every line and entry the
// tests know in advance.

#include "platform/clock.hpp"

namespace velkor {

class FixedClock : public Clock {
public:
    explicit FixedClock(LocalTime time) : time_(time) {}
    LocalTime now() override { return time_; }
    void set(LocalTime time) { time_ = time; }

private:
    LocalTime time_;
};

}  // namespace velkor
