#pragma once
// The run from the host parameters to the end: the report file, the configurations one
// after another, the status line, the failure handler and the closing status line.

#include "core/failure.hpp"
#include "core/run_state.hpp"

namespace velkor {

// Start-up (cursor saved, options set by the caller) through the end of the run.
void runVelkor(RunState& run);
void runConfigurations(RunState& run);
void showStatusLine(RunState& run, std::string_view text);
void stopOnBadConfig(RunState& run);
// pending: the bodies of the configuration not yet in place, put in place first.
void handleFailure(RunState& run, const Failure& failure, PendingWork* pending = nullptr);

}  // namespace velkor
