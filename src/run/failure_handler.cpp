#include "run/failure_handler.hpp"

#include "run/failure_report.hpp"
#include "run/failure_texts.hpp"

namespace velkor {

namespace {

// Stripped bodies still waiting are put in place first, as a run that put each in place at
// once would have done before it came to the failure; one of them that fails is the
// failure told.
Failure afterPendingWork(RunState& run, const Failure& failure, PendingWork* pending) {
    if (pending == nullptr) {
        return failure;
    }
    try {
        pending->commit(run);
    } catch (const Failure& earlier) {
        run.files.closeAllQuietly();
        return earlier;
    }
    run.files.closeAllQuietly();
    return failure;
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
    run.console.bell();
    reportFailure(run, failure);
    warnOfUnixLineEnds(run);
    writeConsoleLine(run.console, failure);
    if (textsOf(failure.code()).processed == Count::cleared) {
        run.counters.processedCount = 0;
    }
    run.console.writeLine({});
}

}  // namespace velkor
