#pragma once
// A run that acts as root looks at every directory it will write in, and every file it
// takes instructions from or writes in place, before it changes anything: the directory
// it runs in and PARMS.BB before PARMS.BB is read; then the body directory, the home
// directory, each configuration's directory and the message index's directory, each
// with the directories above it, and the configurations, the index, the report and the
// log.

#include "core/run_state.hpp"

namespace velkor {

// False, with one line on standard error and status 1, when another user can change one
// of them (or the check cannot decide): the run then changes nothing.
bool takesInstructionsFromRootAlone(RunState& run);
bool writesOnlyWhereRootAlone(RunState& run);

}  // namespace velkor
