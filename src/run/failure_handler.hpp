#pragma once
// The run's failure handler, and the one place a Failure is caught (failureFrom): it puts
// in place the work still pending, completes the failure with what the run was doing,
// tells it on the console and on standard error by its code's row, and leaves the run to
// go on where its sequence goes on.

#include <functional>
#include <optional>

#include "core/failure.hpp"
#include "core/run_state.hpp"

namespace velkor {

// pending: the bodies of the configuration not yet in place, put in place first.
void handleFailure(RunState& run, const Failure& failure, PendingWork* pending = nullptr);
// Runs step, and gives back the Failure it raised, if any.
std::optional<Failure> failureFrom(const std::function<void()>& step);
// Runs step, and hands the Failure it raised, if any, to handleFailure: false when it did.
bool runHandlingFailure(RunState& run, const std::function<void()>& step,
                        PendingWork* pending = nullptr);

}  // namespace velkor
