#pragma once
// The report file VELK.OUT, laid out as a message to the BBS's own callsign.

#include "config/strip_config.hpp"
#include "core/run_state.hpp"

namespace velkor {

// What a report entry tells, held by value: an entry may be written after the scan
// that made it (with the rest of its batch).
struct ReportFacts {
    Text msgNumberText;
    float headersRemoved = 0;
    Text configPath;
    Text leftAddr;
    Text rightAddr;
    Text matchedSubject;
    Text matchedType;
};

ReportFacts reportFactsOf(const Text& msgNumberText, float headersRemoved,
                          const StripConfig& config, const Text& matchedSubject,
                          const Text& matchedType);

void startReport(RunState& run);
// The bytes of one entry, which a batch appends with the others (strip/batch_commit.hpp).
Text reportEntryText(RunContext& run, const ReportFacts& facts);
// Deletes the report file when it is shorter than 60 bytes.
void finishReport(RunState& run);

}  // namespace velkor
