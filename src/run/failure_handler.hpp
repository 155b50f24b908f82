#pragma once
// The run's failure handler, the one place a Failure is caught: it puts in place the work
// still pending, completes the failure with what the run was doing, tells it on the
// console and on standard error, and leaves the run to go on where its sequence goes on.

#include "core/failure.hpp"
#include "core/run_state.hpp"

namespace velkor {

// pending: the bodies of the configuration not yet in place, put in place first.
void handleFailure(RunState& run, const Failure& failure, PendingWork* pending = nullptr);

}  // namespace velkor
