#pragma once
// The run from the host parameters to the end: the report file, the configurations one
// after another, the status line and the closing status line; a failure goes to the
// failure handler (failure_handler.hpp).

#include "core/run_state.hpp"

namespace velkor {

// Start-up (cursor saved, options set by the caller) through the end of the run.
void runVelkor(RunState& run);
void runConfigurations(RunState& run);
void showStatusLine(RunState& run, std::string_view text);
void stopOnBadConfig(RunState& run);

}  // namespace velkor
