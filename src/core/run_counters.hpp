#pragma once
// Where the run stood when a body was stripped: the counters the failure handler tells a
// failure for that body with.

#include "core/text.hpp"

namespace velkor {

struct RunCounters {
    float processedCount = 0;  // messages processed over all configurations
    float missingBodies = 0;   // selected messages of this configuration with no body file
    Text msgNumberText;        // the message number last taken from an index record
};

}  // namespace velkor
