#pragma once
// Everything one run holds, in one object handed down through the layers: what it works
// with (RunContext) and what it counts (RunProgress).

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/file_table.hpp"
#include "core/host_params.hpp"
#include "core/run_counters.hpp"
#include "core/run_options.hpp"
#include "core/run_stats.hpp"
#include "core/run_step.hpp"
#include "core/text.hpp"
#include "platform/clock.hpp"
#include "platform/consoles/console.hpp"
#include "platform/files/file_system.hpp"
#include "platform/files/root_trust.hpp"
#include "platform/guards/run_journal.hpp"
#include "platform/guards/run_lock.hpp"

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

// How many stripped bodies are put in place together, how long the first of them may
// wait for the others, and how long the journal may grow before it is begun anew.
struct BatchLimits {
    std::size_t bodies = 128;
    long long milliseconds = 100;
    std::size_t journalBytes = journalRestartBytes;
};

// What a preview run reports for one message it would strip; a preview of a full base
// keeps tens of thousands, so the number's text is held in the entry itself.
class PreviewEntry {
public:
    PreviewEntry(std::string_view msgNumberText, float headersRemoved, float bytesRemoved)
        : headersRemoved(headersRemoved), bytesRemoved(bytesRemoved) {
        size_ = static_cast<std::uint8_t>(std::min(msgNumberText.size(), digits_.size()));
        std::copy_n(msgNumberText.begin(), size_, digits_.begin());
    }
    std::string_view msgNumberText() const { return {digits_.data(), size_}; }
    float headersRemoved = 0;
    float bytesRemoved = 0;

private:
    std::array<char, 15> digits_{};  // a number's text has at most 13 characters
    std::uint8_t size_ = 0;
};

// What the run works with: the file table and the journal on the run's file system, the
// console, the clock, the options and host values, and the host's side of the run. Set
// up before the run starts (the host values and the configuration list once read).
struct RunContext {
    RunContext(FileSystem& fs, Console& console, Clock& clock)
        : files(fs), journal(fs), console(console), clock(clock) {}

    FileTable files;
    RunJournal journal;  // active from the start of a real run to its end
    Console& console;
    Clock& clock;

    RunOptions options;
    HostParams params;
    BatchLimits batch;
    // Preview (--dry-run): the run goes as it would, on a file system that keeps its
    // writes in memory.
    bool dryRun = false;
    // The run ends with its figures on standard error (a terminal, --stats, a preview).
    bool showStats = false;
    // A preview found the journal of a run cut short, which only a real run makes good.
    bool journalWaiting = false;
    // How the run shares the base's message index with other runs.
    LockPolicy lock;

    // Where the lines that name a failure's file and cause go (standard error; none in
    // most tests), and the signal that asks the run to stop at its next safe point (set
    // by another thread).
    std::ostream* errors = nullptr;
    const std::atomic<int>* stopSignal = nullptr;
    // For a run that acts as root: who other than root may change a host directory the
    // run works in, or one above it, and a file a DOS path names (nobody when no one may).
    // Unset for a run as any other user, which has only that user's rights.
    std::function<OtherWriter(const std::string& hostDir)> othersWhoMayWrite;
    std::function<OtherWriter(std::string_view dosPath)> othersWhoMayChangeFile;
};

// What the run counts and where it stands: the counters and the message in hand, the
// driver's place in the run, and how the run ends.
struct RunProgress {
    RunCounters counters;
    RunStats stats;  // what the run did, for the line that ends it

    std::size_t configIndex = 0;  // configurations begun
    bool configOpen = false;      // set only while a configuration file is opened
    CursorPos savedCursor;
    RunStep step = RunStep::parameters;
    std::deque<PreviewEntry> preview;  // what a preview would strip

    int stoppedBy = 0;        // the signal the run stopped for, once it has
    int exitStatus = 0;       // the program's exit status
    bool keepReport = false;  // the last run did not finish: its report entries stay
};

// One run: what it works with and what it counts, handed down together; a function that
// needs only the one takes it alone.
struct RunState : RunContext, RunProgress {
    RunState(FileSystem& fs, Console& console, Clock& clock) : RunContext(fs, console, clock) {}

    // Whether a stop was asked for; checked where no file is half-changed.
    bool stopRequested() {
        if (stoppedBy == 0 && stopSignal != nullptr) {
            stoppedBy = stopSignal->load();
        }
        return stoppedBy != 0;
    }
};

}  // namespace velkor
