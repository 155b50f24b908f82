#pragma once
// Reads PARMS.BB in the current directory.

#include "core/run_state.hpp"

namespace velkor {

HostParams readHostParams(RunContext& run);

}  // namespace velkor
