#pragma once
// Everything one run holds, in one object handed down through the layers: the file
// table, the console, the clock, the options and host values, and the counters that the
// failure handler reports.

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/file_table.hpp"
#include "core/host_params.hpp"
#include "core/run_counters.hpp"
#include "core/run_options.hpp"
#include "core/text.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/file_system.hpp"
#include "platform/run_journal.hpp"

namespace velkor {

struct RunState;

// Work of the run not yet on disk (stripped bodies waiting to be put in place together):
// the failure handler has it done first, as a run that did it at once would have.
class PendingWork {
public:
    virtual ~PendingWork() = default;
    // Raises the failure of the first piece that cannot be done.
    virtual void commit(RunState& run) = 0;
};

// How many stripped bodies are put in place together, and how long the first of them
// may wait for the others.
struct BatchLimits {
    std::size_t bodies = 128;
    long long milliseconds = 100;
};

// Where the run stands, for what the failure handler says the run did about a failure.
enum class RunStep { parameters, starting, configuration, finishing };

// What a preview run reports for one message it would strip.
struct PreviewEntry {
    Text msgNumberText;
    float headersRemoved = 0;
    float bytesRemoved = 0;
};

struct RunState {
    RunState(FileSystem& fs, Console& console, Clock& clock)
        : files(fs), journal(fs), console(console), clock(clock) {}

    FileTable files;
    RunJournal journal;  // active from the start of a real run to its end
    Console& console;
    Clock& clock;

    RunOptions options;
    HostParams params;

    float processedCount = 0;  // messages processed over all configurations
    Text msgNumberText;        // the message number last taken from an index record

    // The driver's own state.
    std::size_t configIndex = 0;  // configurations begun
    bool configOpen = false;      // set only while a configuration file is opened
    CursorPos savedCursor;

    // Preview (--dry-run): the run goes as it would, on a file system that keeps its
    // writes in memory; what would be stripped is collected here.
    bool dryRun = false;
    std::vector<PreviewEntry> preview;

    // The host's side of the run: where the lines that name a failure's file and cause
    // go (standard error; none in most tests), the signal that asks the run to stop at
    // its next safe point (set by another thread), and how the run ends.
    std::ostream* errors = nullptr;
    const std::atomic<int>* stopSignal = nullptr;
    int stoppedBy = 0;        // the signal the run stopped for, once it has
    int exitStatus = 0;       // the program's exit status
    bool keepReport = false;  // the last run did not finish: its report entries stay
    RunStep step = RunStep::parameters;
    float missingBodies = 0;  // selected messages of this configuration with no body file
    BatchLimits batch;

    RunCounters counters() const { return {processedCount, missingBodies, msgNumberText}; }
    void setCounters(const RunCounters& counters) {
        processedCount = counters.processedCount;
        missingBodies = counters.missingBodies;
        msgNumberText = counters.msgNumberText;
    }

    // Whether a stop was asked for; checked where no file is half-changed.
    bool stopRequested() {
        if (stoppedBy == 0 && stopSignal != nullptr) {
            stoppedBy = stopSignal->load();
        }
        return stoppedBy != 0;
    }
};

}  // namespace velkor
