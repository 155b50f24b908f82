#pragma once
// Making good what the last run's journal promises, one record at a time as they are
// read: the size of each body whose replacement took its place, and the report and the
// log as the bodies in place left them. Healing pairs with the order a batch is put in
// place in (strip/batch_commit.hpp): the renames go in scan order, so the bodies in place
// are the first of their batch; the entries are on the disk once any body of their batch
// is; and the sizes are written only after the renames, so a size is only ever made
// good, never taken back. Each file is opened once and flushed once, at the end.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/host_file_calls.hpp"
#include "platform/guards/journal_format.hpp"
#include "platform/guards/journal_scope.hpp"

namespace velkor {

// What the start of the journal found of the last run, and what it made good.
struct JournalStart {
    bool lastRunUnfinished = false;  // a journal was there: the last run did not end
    bool torn = false;               // ... and it was cut short or zeroed: nothing to heal
    bool foreign = false;            // a file of the journal's name is plainly not one
    // The journal is not this run's user's own, or names files this run would not touch:
    // it is kept, to be looked at, and nothing is made good.
    bool untrusted = false;
    bool healFailed = false;        // a step of making it good failed: the journal is kept
    int retired = 0;                // the version of a journal no longer read (it is kept), else 0
    std::size_t records = 0;        // the batches' records made good
    std::size_t sizes = 0;          // the index sizes written again
    std::size_t reportEntries = 0;  // the entries of bodies in place, kept or written again
    std::size_t logEntries = 0;
    std::uint64_t generation = 0;  // the last generation the journal had begun
    // Where the last run stood in its configurations, with the stretches of the scan in
    // hand that are done; none from a journal of the version before.
    std::optional<JournalProgress> progress;
};

// The stretches of a scan done, as the next scan of the configuration skips them: those
// that put nothing in place dropped, and each that a later one covers (a run that went on
// past an earlier run's stretch did all of it, skipped or not).
std::vector<JournalStretch> stretchesToSkip(const std::vector<JournalStretch>& done);

class JournalHeal {
public:
    JournalHeal(HostFileCalls& fs, const JournalScope& scope, JournalStart& found)
        : fs_(fs), scope_(scope), found_(found) {}
    JournalHeal(const JournalHeal&) = delete;
    JournalHeal& operator=(const JournalHeal&) = delete;
    ~JournalHeal();

    [[nodiscard]] FsResult take(const JournalRecord& record);
    // The report and the log cut back as the last record of each says, then every file
    // written flushed.
    [[nodiscard]] FsResult finish();

private:
    // Where an entry file goes back to: its length, after the bytes that later entries
    // wrote over are put back, in order.
    struct Cut {
        FileIdentity identity;
        std::uint64_t length = 0;
        std::vector<std::pair<std::uint64_t, std::string>> putBack;
    };

    FsResult takeBegin(const JournalBegin& begin);
    FsResult takeBatch(const JournalBatch& batch);
    void takeProgress(const JournalProgress& progress, const JournalBatch* batch,
                      std::size_t placed);
    FsResult placedOf(const JournalBatch& batch, std::size_t& placed);
    FsResult replacementInPlace(const JournalIntent& intent, bool& inPlace);
    FsResult writeSize(const JournalIntent& intent, bool& written);
    void cutAfter(const JournalAppend& append, std::size_t placed);
    FsResult cutBack(const std::string& file, const Cut& cut);
    FsResult openEntryFile(const std::string& path, const FileIdentity& identity,
                           std::uint64_t length, FileHandle& file);
    FsResult openOnce(const std::string& path, FileHandle*& file);
    void countEntries(const std::string& file, std::size_t count);

    HostFileCalls& fs_;
    const JournalScope& scope_;
    JournalStart& found_;
    std::map<std::string, Cut> cuts_;
    std::map<std::string, FileHandle> open_;  // the files sizes are written to
};

}  // namespace velkor
