#pragma once
// What a run did, over all its configurations, for the one line that ends it on standard
// error: the configurations scanned to their end, the messages the rules looked at, the
// bodies put in place with their sizes before and after, the routing lines that went, and
// the selected messages that had no body.

#include <cstdint>

namespace velkor {

struct RunStats {
    std::int64_t configurationsDone = 0;
    std::int64_t messagesLookedAt = 0;  // taken up by a scan above its LAST_MSG
    std::int64_t messagesStripped = 0;  // bodies put in place (in memory, for a preview)
    std::int64_t routingLinesRemoved = 0;
    std::int64_t bytesBefore = 0;  // of the bodies put in place, as they were read
    std::int64_t bytesAfter = 0;   // ... and as they were written
    std::int64_t bodiesMissing = 0;
    long long startMs = 0;  // on the clock's steady milliseconds
};

}  // namespace velkor
