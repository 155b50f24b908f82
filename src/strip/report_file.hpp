#pragma once
// The report file VELK.OUT, laid out as a message to the BBS's own callsign.

#include "config/strip_config.hpp"
#include "core/run_state.hpp"

namespace velkor {

struct ReportFacts {
    const Text& msgNumberText;
    float headersRemoved;
    const StripConfig& config;
    const Text& matchedSubject;
    const Text& matchedType;
};

void startReport(RunState& run);
void appendReportEntry(RunState& run, const ReportFacts& facts);
// Deletes the report file when it is shorter than 60 bytes.
void finishReport(RunState& run);

}  // namespace velkor
