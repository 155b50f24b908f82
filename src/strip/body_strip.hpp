#pragma once
// Taking the routing lines off one message body.

#include <cstdint>

#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"

namespace velkor {

struct StripOutcome {
    bool stripped = false;
    float headersRemoved = 0;  // routing lines taken off, less the one put back
    float bytesRemoved = 0;    // bytes of those lines
    Text bodyCopy;             // the body as read; its first bytesRemoved bytes were removed
    std::int32_t newLength = 0;
};

// The body file's path: bodyDir, "BB", the message number, ".MSG".
Text bodyFilePath(const RunState& run, const Text& msgNumberText);

// The index record of the message in hand, whose size the caller writes once the body is
// rewritten.
struct IndexSlot {
    std::int32_t recordNumber = 0;
    const IndexRecord& record;
};

// Strips the body of the message named by msgNumberText; adjusts run.processedCount.
// The new body is written beside the old one and put in its place whole; with slot, its
// size write into the index is announced with it, so that a run killed between the two
// is made good by the next.
StripOutcome stripMessageBody(RunState& run, const Text& msgNumberText,
                              const IndexSlot* slot = nullptr);

}  // namespace velkor
