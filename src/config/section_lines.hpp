#pragma once
// The section key lines: quoted subject and type items, and the no-strip list file.

#include <vector>

#include "config/strip_config.hpp"
#include "core/run_state.hpp"

namespace velkor {

std::vector<Text> parseQuotedItems(const Text& value);
// Reads the named list file on the second channel, to its end; keeps at most 25 entries.
std::vector<Text> readNostripList(RunContext& run, const Text& fileName);

enum class SectionKey { lookOne, stripType, lastExt, nostripList };
// Applies one section key line (its stored line and value) to the section.
void applySectionLine(RunContext& run, SearchSection& section, SectionKey key,
                      const Text& storedLine, const Text& value);

}  // namespace velkor
