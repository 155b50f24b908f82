#pragma once
// The activity log VELKOR.LOG in the home directory: only ever appended to.

#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"
#include "strip/body_strip.hpp"

namespace velkor {

void appendLogEntry(RunState& run, const StripOutcome& outcome, const IndexRecord& record,
                    const Text& msgNumberText);

}  // namespace velkor
