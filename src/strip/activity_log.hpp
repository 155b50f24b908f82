#pragma once
// The activity log VELKOR.LOG in the home directory: only ever appended to.

#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"
#include "strip/body_strip.hpp"

namespace velkor {

// The bytes of one entry, which a batch appends with the others (strip/batch_commit.hpp).
Text logEntryText(RunContext& run, const StripOutcome& outcome, const IndexRecord& record,
                  const Text& msgNumberText);

}  // namespace velkor
