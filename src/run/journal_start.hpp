#pragma once
// The start of a real run's journal: what the last run left made good first, and said,
// or the run refused before it has changed anything.

#include "core/run_state.hpp"

namespace velkor {

// False when the run must not go on: one line on standard error, status 1. A preview
// only says whether a journal waits to be made good.
bool startJournal(RunState& run);

}  // namespace velkor
