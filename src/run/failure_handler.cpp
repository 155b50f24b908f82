#include "run/failure_handler.hpp"

#include "run/failure_report.hpp"
#include "run/failure_rows.hpp"

namespace velkor {

namespace {

// Stripped bodies still waiting are put in place first, as a run that put each in place at
// once would have done before it came to the failure; one of them that fails is the
// failure told.
Failure afterPendingWork(RunState& run, const Failure& failure, PendingWork* pending) {
    if (pending == nullptr) {
        return failure;
    }
    std::optional<Failure> earlier = failureFrom([&] { pending->commit(run); });
    run.files.closeAllQuietly();
    return earlier ? *earlier : failure;
}

// The flag stands only while a configuration file is being opened: it is taken down here.
FailurePlace placeOf(RunState& run) {
    FailurePlace place{run.step, currentConfig(run), run.configOpen, run.counters.msgNumberText};
    run.configOpen = false;
    return place;
}

}  // namespace

void handleFailure(RunState& run, const Failure& raised, PendingWork* pending) {
    run.files.closeAllQuietly();
    Failure failure = afterPendingWork(run, raised, pending);
    if (failure.counters()) {
        run.counters = *failure.counters();
    }
    failure.at(placeOf(run));
    const FailureRow& row = rowOf(failure.code());
    run.console.bell();
    reportFailure(run, failure, row);
    warnOfUnixLineEnds(run);
    writeConsoleLine(run.console, failure, row);
    if (row.processed == Count::cleared) {
        run.counters.processedCount = 0;
    }
    run.console.writeLine({});
}

std::optional<Failure> failureFrom(const std::function<void()>& step) {
    try {
        step();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

bool runHandlingFailure(RunState& run, const std::function<void()>& step, PendingWork* pending) {
    if (const std::optional<Failure> failure = failureFrom(step)) {
        handleFailure(run, *failure, pending);
        return false;
    }
    return true;
}

}  // namespace velkor
