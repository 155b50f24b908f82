#pragma once
// The run from the host parameters to the end: the report file, the configurations one
// after another, the status line and the closing status line; a failure goes to the
// failure handler (failure_handler.hpp).

#include <optional>

#include "config/bad_config_line.hpp"
#include "core/run_state.hpp"

namespace velkor {

// Start-up (cursor saved, options set by the caller) through the end of the run.
void runVelkor(RunState& run);
void runConfigurations(RunState& run);
void showStatusLine(RunState& run, std::string_view text);
// badLine: the line that makes the configuration malformed; none when it ends before its
// END_SEARCH line.
void stopOnBadConfig(RunState& run, const std::optional<BadConfigLine>& badLine);

}  // namespace velkor
