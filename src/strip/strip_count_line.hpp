#pragma once
// The strip-count line: one new routing line that records what was removed.

#include "core/run_state.hpp"

namespace velkor {

// "R:yymmdd/hhmm @:CALL.HIER [Velkor removed n bytes in m Headers]", cut to 79
// characters, followed by CR LF.
Text stripCountLine(RunContext& run, float bytesRemoved, float headersRemoved);

}  // namespace velkor
