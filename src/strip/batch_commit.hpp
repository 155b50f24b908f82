#pragma once
// The order a batch of stripped bodies is put in place in, so that a kill or a power cut
// at any moment leaves every body old or new, and the next run gives each body in place
// its size and its report and log entries exactly once (platform/guards/journal_heal.hpp
// makes it good, and depends on this order):
//   1. the journal begun anew when it does not describe the report and the log as they
//      stand or has grown too long (after the index, the report and the log are flushed);
//   2. the report and log entries written;
//   3. the journal's record of the batch appended: each replacement's target and
//      identity, its index size, and where each body's entries end;
//   4. the replacements, the record, the report and the log flushed together;
//   5. the renames, in scan order, and each directory renamed into flushed once;
//   6. the index sizes written.
// The record stays until the journal is begun anew or the run ends, either of which
// flushes the index, the report and the log first; a size made good again gives the same
// bytes, so a batch costs two flushes of its own (the one of step 4, and the directories).
// A failure stops the batch at the body it belongs to, and leaves everything as a run
// that put each body in place at once: the bodies before it in place with their sizes
// and entries; the failing one too when its own entry failed (its replacement is in
// place, its entry as far as it went), not when its replacement did; the later ones
// untouched, their entries cut back. The failure is raised with that body's counters.
// A body that another program removed or replaced since it was read is left out at its
// rename (the BBS has the last word): it keeps what that program left, gets no size, and
// a line on standard error says so. The batch ends there: its entries and those of the
// later bodies come off again, and the later bodies, none renamed yet, are put in place
// as a batch of their own in this same order, so the journal begins anew before their
// entries and a kill at any moment leaves only states the next run makes good.

#include <optional>
#include <string>
#include <vector>

#include "core/append_plan.hpp"
#include "core/file_table.hpp"
#include "core/run_state.hpp"
#include "strip/batch_files.hpp"
#include "strip/waiting_body.hpp"

namespace velkor {

// The first body a batch stops at, whether that body is still put in place, and why.
struct BatchCommitStop {
    std::size_t at = 0;
    bool placesIt = false;
    Failure failure;
};

class BatchCommit {
public:
    BatchCommit(RunState& run, std::vector<WaitingBody>& bodies, BatchFiles& files);
    BatchCommit(const BatchCommit&) = delete;
    BatchCommit& operator=(const BatchCommit&) = delete;

    // Raises the failure of the body the batch stopped at, if any.
    void putInPlace();

private:
    using Stop = BatchCommitStop;
    // One of the files the entries go to.
    struct EntryFile {
        int channel = 0;
        std::vector<Text> texts;
        AppendPlan plan;
        bool planned = false;
        std::size_t whole = 0;  // entries in the file whole
    };

    using Step = std::optional<Stop>;
    // The earliest stop holds; at the same body, one that keeps it out of place.
    void keep(Step stop);
    std::size_t bodiesToPlace() const;
    void makeEntries(std::size_t count);
    Step planEntries();
    Step describeBodies();
    std::vector<JournalAppend> appendsFor(std::size_t count) const;
    std::vector<JournalFileState> entryFilesAsTheyStand() const;
    Step beginJournalIfNeeded();
    Step writeEntries();
    Step recordInJournal();
    Step flushWithRecord();
    Step closeEntries();
    Step keepEntriesOfPlaced(std::size_t placed);
    BatchPlacement renameBodies();
    void noteLeftOut(std::size_t placed) const;
    void putRestInPlace(std::size_t first, std::size_t end);
    Step writeSizes(std::size_t placed);
    void countPlaced(std::size_t placed);
    void showPreview(std::size_t placed);
    [[noreturn]] void raiseStop();

    RunState& run_;
    std::vector<WaitingBody>& bodies_;
    BatchFiles& files_;
    JournalBatch record_;  // the bodies described for the journal, from the first
    EntryFile report_;
    EntryFile log_;
    std::optional<Stop> stop_;
    bool recorded_ = false;  // the batch's record is in the journal
};

}  // namespace velkor
