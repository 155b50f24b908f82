#pragma once
// Reads an opened configuration file (header phase, then sections phase) into a
// StripConfig.

#include <optional>

#include "config/bad_config_line.hpp"
#include "config/strip_config.hpp"
#include "core/run_state.hpp"

namespace velkor {

// What the reading of one configuration file gives: its settings, or none when the file is
// malformed, with the first line that makes it so (none: it ends before its END_SEARCH
// line).
struct ConfigReading {
    std::optional<StripConfig> config;
    std::optional<BadConfigLine> badLine;
};

// Reads the configuration file open on the main channel to its end. A malformed file
// gives no settings, and the caller stops the run. A section whose no-strip list does not
// exist raises file not found for the list, once the file has been read well. Closes the
// file on the normal outcome.
ConfigReading readStripConfig(RunContext& run, const Text& configPath);

// The value of a key line: the text after its first "=" (or the whole line when it has
// none), cut to maxLength characters when maxLength is not negative, then trimmed.
Text keyValue(const Text& storedLine, int maxLength);

}  // namespace velkor
