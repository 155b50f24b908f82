#pragma once
// The activity log VELKOR.LOG in the home directory: only ever appended to.

#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"
#include "strip/body_strip.hpp"

namespace velkor {

void appendLogEntry(RunContext& run, const StripOutcome& outcome, const IndexRecord& record,
                    const Text& msgNumberText);
// The bytes of one entry, and the entries of a batch appended together.
Text logEntryText(RunContext& run, const StripOutcome& outcome, const IndexRecord& record,
                  const Text& msgNumberText);
void appendLogEntries(RunContext& run, const std::vector<Text>& entries);

}  // namespace velkor
