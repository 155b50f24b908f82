#pragma once
// The date and time texts, read from the clock afresh at every use.

#include "core/text.hpp"
#include "platform/clock.hpp"

namespace velkor {

// mm-dd-yyyy
Text dateText(Clock& clock);
// hh:mm:ss, the time stamp rounded to the nearest second (23:59:59.5 gives 00:00:00).
Text timeText(Clock& clock);

}  // namespace velkor
