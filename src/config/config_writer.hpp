#pragma once
// Writes a configuration file anew from its stored lines, with newestMsg as LAST_MSG:
// the commented layout for VELK.001 in the home directory, the short layout otherwise.
// Only over the very file that was read (asRead, as it stood when it was opened for
// reading): one that another program (a sysop's editor) changed, replaced or removed since
// is left as it is, and false returned. A configuration with no asRead is written over
// whatever file its name holds.

#include <optional>

#include "config/strip_config.hpp"
#include "core/run_state.hpp"

namespace velkor {

bool writeStripConfig(RunContext& run, StripConfig& config, float newestMsg,
                      const std::optional<FileVersion>& asRead = std::nullopt);

}  // namespace velkor
