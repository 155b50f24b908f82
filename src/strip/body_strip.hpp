#pragma once
// Taking the routing lines off one message body.

#include <cstdint>

#include "core/run_state.hpp"

namespace velkor {

struct StripOutcome {
    bool stripped = false;
    float headersRemoved = 0;  // routing lines taken off, less the one put back
    float bytesRemoved = 0;    // bytes of those lines
    Text bodyCopy;             // the first bytesRemoved bytes of the body as read: what went
    Text bodyPath;             // the body file's path
    Text newBody;              // the body as rewritten
    std::int32_t newLength = 0;
    std::int32_t oldLength = 0;  // the body's length as read
};

// Strips the body of the message named by msgNumberText in memory; adjusts
// run.processedCount. The outcome carries the new body, for a batch to put in place
// (strip/body_batch.hpp).
StripOutcome prepareStrippedBody(RunState& run, const Text& msgNumberText);

}  // namespace velkor
