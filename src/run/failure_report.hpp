#pragma once
// The lines that tell a handled failure, by its code's row: the console's line, and on
// standard error the DOS path, the host path it resolved to, the system's reason and what
// the run did about it (all carried by the failure); and warnings of what the run handles
// silently but a sysop must hear.

#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/run_state.hpp"
#include "platform/consoles/console.hpp"
#include "run/failure_rows.hpp"

namespace velkor {

// The failure's line on standard error, and status 1.
void reportFailure(RunState& run, const Failure& failure, const FailureRow& row);
// The console's line for the failure, as its place in the run has it.
void writeConsoleLine(Console& console, const Failure& failure, const FailureRow& row);
// The configuration in hand, as the run names it, or empty before the first.
Text currentConfig(const RunState& run);
// "VELK.001 not rewritten, its messages are looked at again next run": what a failure or
// a stop leaves of the configuration in hand.
std::string notRewritten(const Text& config);
// One line "velkor: <text>"; the exit status stays as it is.
void warn(RunContext& run, std::string_view text);
// The parameter or configuration file just read had Unix line ends only.
void warnOfUnixLineEnds(RunContext& run);
// Whether the configuration in hand met messages without bodies for want of the body
// directory itself.
bool bodyDirectoryMissing(RunState& run);
// How many selected messages of the configuration had no body file, and where they were
// looked for; a body directory that is not there at all makes the exit status 1.
void reportMissingBodies(RunState& run);
// "held by another run of velkor (process 1234)": what a lock that another process holds
// is said to be, as the host found its holders (heldByText), which may be no run of velkor.
std::string heldByAnotherRun(std::string_view holders);

}  // namespace velkor
