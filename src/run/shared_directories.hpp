#pragma once
// A run that acts as root looks at every directory it will write in before it changes
// anything: the one it runs in, the body directory, the home directory, each
// configuration's directory and the message index's directory.

#include "core/run_state.hpp"

namespace velkor {

// False, with one line on standard error and status 1, when another user can change one
// of them: the run then changes nothing.
bool writesOnlyWhereRootAlone(RunState& run);

}  // namespace velkor
