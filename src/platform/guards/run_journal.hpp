#pragma once
// The run's journal, ".velkor-journal" in the directory the run runs in: a dot name that
// no DOS program can see or spell. It is there from the start of a run to its end, so a
// run that finds it knows that the last run was killed, stopped or cut off before its
// end. It holds one generation of records (journal_format.hpp): the begin record, which
// says how the report and the log stood before the generation's first entries, and one
// record for each batch of replacements since, in the order strip/batch_commit.hpp puts a
// batch in place in. A generation is begun anew, after the index, the
// report and the log are flushed, when the journal has grown past about 1 MiB or no longer
// describes those files as they stand; so it stays small whatever the run. The next run
// makes good every record it finds (journal_heal.hpp) and removes the replacement files
// the last run left. It works through the calls on the run's own files of the file system
// the run works on (host_file_calls.hpp).

#include <functional>
#include <string>
#include <vector>

#include "platform/files/host_file_calls.hpp"
#include "platform/guards/journal_format.hpp"
#include "platform/guards/journal_heal.hpp"
#include "platform/guards/journal_scope.hpp"

namespace velkor {

inline constexpr std::string_view journalFileName = ".velkor-journal";
// The journal is begun anew when a batch's record would take it past this length; with
// the one record that may follow, it stays under twice this.
inline constexpr std::size_t journalRestartBytes = std::size_t{1} << 20;

class RunJournal {
public:
    explicit RunJournal(HostFileCalls& fs) : fs_(fs) {}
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

    // Whether a generation is begun and describes each file as it stands, so that a
    // batch's entries to them may follow its records.
    bool describes(const std::vector<JournalFileState>& states) const;
    // Whether a record of that many bytes keeps the journal within limit bytes.
    bool hasRoomFor(std::size_t bytes, std::size_t limit) const;
    // Whether the generation holds a batch's record, whose sizes and entries must be on
    // the disk before a new generation begins.
    bool holdsBatches() const { return batches_ > 0; }
    // Begins a new generation with the entry files as they stand: the journal cut back to
    // its header, the begin record written and flushed.
    [[nodiscard]] FsResult beginAnew(std::vector<JournalFileState> files);

    // Where the run stands, written into every record from here on. The configuration
    // begun (its place in the list, its path, the LAST_MSG it was read with): the
    // stretches of its scan that runs cut short did, when they were scanning it as it
    // stands, which this scan judges nothing of again. The top of this run's scan of it,
    // given with its first batch; the last hand-over put in place; a failure that ended
    // a configuration.
    std::vector<JournalStretch> startConfiguration(std::uint64_t index, std::string path,
                                                   std::uint64_t lastMsgBits);
    void scanning(std::uint64_t top);
    void placed(std::uint64_t msgNumber, std::uint64_t section);
    void configurationFailed(std::uint64_t index);
    // Whether the run cut short ended the configuration with a failure.
    bool endedWithAFailureBefore(std::uint64_t index) const;

    // The size in bytes of the batch's record in this generation.
    std::size_t recordSize(JournalBatch& batch) const;
    // Appends the batch's record, to be flushed through handle() together with the batch's
    // replacements and entries, before any body is renamed; the generation then describes
    // the entry files as the batch's entries leave them. Refused while no generation is
    // begun: a record without its begin record is never read.
    [[nodiscard]] FsResult append(JournalBatch& batch);
    FileHandle* handle() { return active() ? &file_ : nullptr; }
    // The last record could not be flushed: it is cut off again, and the next batch
    // begins a generation anew.
    void dropLast();
    // Entries were taken off again: the next batch begins a generation anew.
    void forgetEntryFiles() { begun_ = false; }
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
    FsResult eachRecord(const JournalHead& head,
                        const std::function<FsResult(const JournalRecord&)>& use);
    FsResult writeAt(std::uint64_t offset, const std::string& bytes);

    HostFileCalls& fs_;
    FileHandle file_;
    std::uint64_t headerLength_ = 0;
    std::uint64_t length_ = 0;      // the header and the records kept
    std::uint64_t lastRecord_ = 0;  // where the last batch's record begins; 0 once dropped
    std::uint64_t generation_ = 0;
    std::size_t batches_ = 0;
    bool begun_ = false;  // the generation's begin record is written
    std::vector<JournalFileState> described_;
    bool keep_ = false;
    JournalProgress progress_;
    std::vector<std::uint64_t> failedBefore_;  // by the run cut short
    bool scanning_ = false;                    // the scan in hand's stretches end with this run's
};

}  // namespace velkor
