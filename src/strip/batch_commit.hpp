#pragma once
// The order a batch of stripped bodies is put in place in, so that a kill or a power cut
// at any moment leaves every body old or new, and the next run gives each body in place
// its size and its report and log entries exactly once:
//   1. the journal's record of the batch written (each replacement's target and
//      identity, its index size, and the report and log entries with the lengths before
//      them), and flushed together with every replacement;
//   2. the report and log entries written;
//   3. the renames, in scan order, and each directory renamed into flushed once;
//   4. the index sizes written.
// The record stays in the journal until the end of the run, which flushes the index, the
// report and the log before the journal goes; a record made good again gives the same
// bytes, so a batch costs two flushes of its own (the replacements with the record, and
// the directories).
// A failure stops the batch at the body it belongs to, and leaves everything as a run
// that put each body in place at once: the bodies before it in place with their sizes
// and entries; the failing one too when its own entry failed (its replacement is in
// place, its entry as far as it went), not when its replacement did; the later ones
// untouched, their entries cut back. The failure is raised with that body's counters.

#include <optional>
#include <string>
#include <vector>

#include "core/file_table.hpp"
#include "core/run_state.hpp"
#include "strip/body_batch.hpp"

namespace velkor {

class BatchCommit {
public:
    BatchCommit(RunState& run, std::vector<BodyBatch::Waiting>& bodies);
    BatchCommit(const BatchCommit&) = delete;
    BatchCommit& operator=(const BatchCommit&) = delete;

    // Raises the failure of the body the batch stopped at, if any.
    void putInPlace();

private:
    // The first body the batch stops at, and whether that body is still put in place.
    struct Stop {
        std::size_t at = 0;
        bool placesIt = false;
        Failure failure;
    };
    // One of the files the entries go to.
    struct EntryFile {
        int channel = 0;
        std::vector<Text> texts;
        AppendPlan plan;
        bool planned = false;
        std::size_t whole = 0;  // entries in the file whole
    };

    void stopAt(std::size_t at, bool placesIt, const Failure& failure);
    std::size_t bodiesToPlace() const;
    void makeEntries(std::size_t count);
    void planEntries();
    void recordInJournal(std::size_t count);
    void flushWithRecord();
    void writeEntries();
    void closeEntries();
    void keepEntriesOfPlaced(std::size_t placed);
    std::size_t renameBodies();
    void writeSizes(std::size_t placed);
    void showPreview(std::size_t placed);
    [[noreturn]] void raiseStop();

    RunState& run_;
    std::vector<BodyBatch::Waiting>& bodies_;
    std::vector<PlacedFile> files_;
    EntryFile report_;
    EntryFile log_;
    std::optional<Stop> stop_;
    bool sizesMayFollow_ = true;  // false once the renames may not outlast a power cut
    bool recorded_ = false;       // the batch's record is in the journal
};

}  // namespace velkor
