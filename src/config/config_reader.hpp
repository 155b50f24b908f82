#pragma once
// Reads an opened configuration file (header phase, then sections phase) into a
// StripConfig.

#include <optional>

#include "config/strip_config.hpp"
#include "core/run_state.hpp"

namespace velkor {

// Reads the configuration file open on the main channel. Gives nothing when the file is
// malformed (it ends before END_SEARCH); the caller then stops the run. Closes the file
// on the normal outcome.
std::optional<StripConfig> readStripConfig(RunContext& run, const Text& configPath);

// The value of a key line: the text after its first "=" (or the whole line when it has
// none), cut to maxLength characters when maxLength is not negative, then trimmed.
Text keyValue(const Text& storedLine, int maxLength);

}  // namespace velkor
