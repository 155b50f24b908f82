#pragma once
// Writes a configuration file anew from its stored lines, with newestMsg as LAST_MSG:
// the commented layout for VELK.001 in the home directory, the short layout otherwise.

#include "config/strip_config.hpp"
#include "core/run_state.hpp"

namespace velkor {

void writeStripConfig(RunContext& run, StripConfig& config, float newestMsg);

}  // namespace velkor
