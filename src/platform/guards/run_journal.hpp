#pragma once
// The run's journal, ".velkor-journal" in the directory the run runs in: a dot name that
// no DOS program can see or spell. It is there from the start of a run to its end, so a
// run that finds it knows that the last run was killed, stopped or cut off before its
// end. Before anything of a batch of replacements is written, the journal holds the
// batch's record: which file each replacement is renamed onto (and its identity, which
// the file has once renamed), the size each body's index record gets, and the report
// and log entries with the lengths of those files before them. The records stay until the
// end of the run, which flushes the index, the report and the log before the journal goes:
// making a record good again gives the same bytes, so nothing needs flushing per batch
// but the replacements, the record and the directories. The next run makes good every record it
// finds: the sizes and entries of the bodies whose replacement took its place, each entry once, and
// removes the replacement files the last run left. It works through the file system the
// run works on.

#include <functional>
#include <string>
#include <vector>

#include "platform/files/file_system.hpp"
#include "platform/guards/journal_format.hpp"
#include "platform/guards/journal_scope.hpp"

namespace velkor {

inline constexpr std::string_view journalFileName = ".velkor-journal";

// What the start of the journal found of the last run, and what it made good.
struct JournalStart {
    bool lastRunUnfinished = false;  // a journal was there: the last run did not end
    bool torn = false;               // ... and it was cut short or zeroed: nothing to heal
    bool foreign = false;            // a file of the journal's name is plainly not one
    // The journal is not this run's user's own, or names files this run would not touch:
    // it is kept, to be looked at, and nothing is made good.
    bool untrusted = false;
    bool healFailed = false;  // a step of making it good failed: the journal is kept
    std::size_t records = 0;  // the records made good
    std::size_t sizes = 0;    // the index sizes written again
    std::size_t reportEntries = 0;
    std::size_t logEntries = 0;
};

class RunJournal {
public:
    explicit RunJournal(FileSystem& fs) : fs_(fs) {}
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Makes good what the last run left, then starts this run's journal. leftoverDirs are
    // the host directories where the last run may have left replacement files; scope says
    // which files a record may name. A file of the journal's name that is plainly not a
    // journal is left alone and refused (pathFileAccessError), as is one that is not the
    // run's user's own, one whose records name files outside the scope, one that cannot
    // be made or written, and one that could not be made good; the result's detail says
    // why.
    [[nodiscard]] FsResult start(const JournalScope& scope,
                                 const std::vector<std::string>& leftoverDirs, JournalStart& found);
    bool active() const { return file_.isOpen(); }
    // Appends the batch's record, to be flushed through handle() together with the batch's
    // replacements, before anything of the batch is written.
    [[nodiscard]] FsResult append(const JournalBatch& batch);
    FileHandle* handle() { return active() ? &file_ : nullptr; }
    // The last record could not be flushed: it is cut off again.
    void dropLast();
    // Something a record promises could not be written or flushed: the journal stays at
    // the end of the run, for the next run to make it good.
    void keepForNextRun() { keep_ = true; }
    // The run came to its end with everything it wrote on the disk: the journal goes
    // (unless it is kept for the next run).
    void finish();

private:
    FsResult givenUp(FsResult failure, bool made);
    FsResult kept(FsResult failure);
    FsResult readLastRun(const JournalScope& scope, JournalStart& found);
    FsResult readHead(JournalHead& head, std::string& headless);
    // Each record after the header in turn, given to use; the first that does not check
    // ends the records.
    FsResult eachRecord(std::uint64_t from,
                        const std::function<FsResult(const JournalBatch&)>& use);
    FsResult writeAt(std::uint64_t offset, const std::string& bytes);
    FsResult heal(const JournalBatch& batch, const JournalScope& scope, JournalStart& found);
    FsResult replacementInPlace(const JournalIntent& intent, bool& inPlace);
    FsResult writeSize(const JournalIntent& intent, bool& written);
    FsResult restoreEntries(const JournalAppend& append, std::size_t placed, std::size_t& made);

    FileSystem& fs_;
    FileHandle file_;
    std::uint64_t length_ = 0;      // the header and the records kept
    std::uint64_t lastRecord_ = 0;  // where the last record begins; 0 once dropped
    bool keep_ = false;
};

}  // namespace velkor
