#include "strip/batch_commit.hpp"

#include <algorithm>
#include <utility>

#include "core/constants.hpp"
#include "core/files_by_path.hpp"
#include "msgbase/index_file.hpp"
#include "platform/guards/run_journal.hpp"
#include "strip/activity_log.hpp"

namespace velkor {

BatchCommit::BatchCommit(RunState& run, std::vector<WaitingBody>& bodies, BatchFiles& files)
    : run_(run), bodies_(bodies), files_(files) {
    report_.channel = reportChannel;
    log_.channel = mainChannel;
}

// The steps in the order of batch_commit.hpp. Each step before the renames works on the
// bodies still to be placed, and a failure in it says where the batch stops and whether
// that body still goes in place:
//   the report or the log cannot be opened      the first body placed, its entry failed
//   a body or the index cannot be described     that body and those after it kept out
//   the journal cannot be begun anew            the whole batch kept out
//   an entry cannot be written                  that body placed, its entry cut back
//   the record cannot be written                the whole batch kept out
//   a new body cannot be flushed                that body and those after it kept out
//   the record or an entry cannot be flushed    the whole batch kept out, the record cut
//   the report or the log cannot be closed      the first body placed
//   entries of bodies kept out not taken off    the first body placed
// Then the renames, in scan order: one that fails keeps that body and those after it
// out, their entries taken off; one left out ends the batch there, the bodies after it
// put in place as a batch of their own once this one is done; a directory that cannot
// be flushed leaves the renames without their sizes, for the next run to make good from
// the journal. Last the sizes: one that cannot be written stops the batch after the body
// before it.
void BatchCommit::putInPlace() {
    if (!bodies_.empty()) {
        run_.journal.scanning(static_cast<std::uint64_t>(bodies_.front().body.scanTop));
    }
    if (report_.texts.empty()) {
        makeEntries(bodies_.size());
    }
    for (const auto step : {&BatchCommit::planEntries, &BatchCommit::describeBodies,
                            &BatchCommit::beginJournalIfNeeded, &BatchCommit::writeEntries,
                            &BatchCommit::recordInJournal, &BatchCommit::flushWithRecord,
                            &BatchCommit::closeEntries}) {
        keep((this->*step)());
    }
    keep(keepEntriesOfPlaced(bodiesToPlace()));
    const std::size_t toPlace = bodiesToPlace();
    const BatchPlacement placement = renameBodies();
    noteLeftOut(placement.placed);
    const bool endsAtLeftOut = placement.placed > 0 && files_.leftOut(placement.placed - 1);
    if (placement.directoriesFailed) {
        run_.journal.keepForNextRun();
        keep(Stop{0, false, *placement.failure});
    } else if (placement.failure) {
        keep(Stop{placement.placed, false, *placement.failure});
        keep(keepEntriesOfPlaced(placement.placed));
    }
    if (endsAtLeftOut) {
        keep(keepEntriesOfPlaced(placement.placed - 1));
    }
    if (placement.placed > 0) {
        const StrippedBody& last = bodies_[placement.placed - 1].body;
        run_.journal.placed(static_cast<std::uint64_t>(last.record.msgNumber), last.section);
        if (!placement.directoriesFailed) {
            keep(writeSizes(placement.placed));
        }
    }
    countPlaced(placement.placed);
    showPreview(placement.placed);
    run_.files.closeAllQuietly();
    if (endsAtLeftOut && !placement.directoriesFailed && placement.placed < toPlace &&
        (!stop_ || stop_->at >= placement.placed)) {
        putRestInPlace(placement.placed, toPlace);
    }
    if (stop_) {
        raiseStop();
    }
}

// The bodies after one left out, as a batch of their own with the entries made for them:
// the journal begins anew before their entries, which follow those of the bodies before
// it, so that the entries on the disk are always those the journal describes.
void BatchCommit::putRestInPlace(std::size_t first, std::size_t end) {
    const auto from = [first](const auto& all) {
        return all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size()));
    };
    const auto to = [end](const auto& all) {
        return all.begin() + static_cast<std::ptrdiff_t>(std::min(end, all.size()));
    };
    std::vector<WaitingBody> rest(from(bodies_), to(bodies_));
    BatchFiles restFiles = files_.takeOut(first, end);
    BatchCommit commit(run_, rest, restFiles);
    commit.report_.texts.assign(from(report_.texts), to(report_.texts));
    commit.log_.texts.assign(from(log_.texts), to(log_.texts));
    commit.putInPlace();
}

void BatchCommit::keep(Step stop) {
    if (!stop || (stop_ && (stop_->at < stop->at || (stop_->at == stop->at && !stop_->placesIt)))) {
        return;
    }
    stop_ = std::move(stop);
}

std::size_t BatchCommit::bodiesToPlace() const {
    return stop_ ? stop_->at + (stop_->placesIt ? 1 : 0) : bodies_.size();
}

// With the run's time now, as each body's own entry would have had it.
void BatchCommit::makeEntries(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const StrippedBody& body = bodies_[i].body;
        report_.texts.push_back(reportEntryText(run_, body.report));
        if (run_.options.writeLog) {
            log_.texts.push_back(
                logEntryText(run_, body.outcome, body.record, body.report.msgNumberText));
        }
    }
}

namespace {

// Of two stops in one step, the one at the earlier body.
std::optional<BatchCommitStop> earlier(std::optional<BatchCommitStop> a,
                                       std::optional<BatchCommitStop> b) {
    if (!a || (b && b->at < a->at)) {
        return b;
    }
    return a;
}

}  // namespace

// A report or log that cannot be opened is the failure of the first body's entry; the log
// is not opened when the report stopped there.
BatchCommit::Step BatchCommit::planEntries() {
    if (bodiesToPlace() == 0) {
        return {};
    }
    if (auto failure =
            planAppends(run_.files, report_.channel, reportFileName, report_.texts, report_.plan)) {
        return Stop{0, true, *failure};
    }
    report_.planned = true;
    if (!run_.options.writeLog) {
        return {};
    }
    const Text logPath = joinText(run_.params.homeDir, logFileName);
    if (auto failure = planAppends(run_.files, log_.channel, logPath, log_.texts, log_.plan)) {
        return Stop{0, true, *failure};
    }
    log_.planned = true;
    return {};
}

// The replacements, the journal's record and the entries flushed in one go; no body is
// renamed before all are on the disk, and a record or an entry that cannot be flushed
// keeps the whole batch out of place.
BatchCommit::Step BatchCommit::flushWithRecord() {
    std::vector<FileHandle*> alongside;
    if (recorded_) {
        alongside.push_back(run_.journal.handle());
    }
    for (const EntryFile* file : {&report_, &log_}) {
        if (FileHandle* handle =
                file->planned ? fileOfAppends(run_.files, file->channel) : nullptr) {
            alongside.push_back(handle);
        }
    }
    std::optional<Failure> flushFailure;
    std::optional<Failure> alongsideFailure;
    const std::size_t flushed = files_.flushTogether(alongside, flushFailure, alongsideFailure);
    Step stop;
    if (flushFailure) {
        stop = Stop{flushed, false, *flushFailure};
    }
    if (alongsideFailure) {
        run_.journal.dropLast();
        stop = earlier(stop, Stop{0, false, *alongsideFailure});
    }
    return stop;
}

// Each replacement's target and identity, the size it gets and the hand-over it was
// stripped for, for the journal's record.
BatchCommit::Step BatchCommit::describeBodies() {
    const std::size_t count = bodiesToPlace();
    if (!run_.journal.active() || count == 0) {
        return {};
    }
    std::string indexPath;
    if (const FsResult code = run_.files.fileSystem().hostPath(run_.params.indexFile, indexPath);
        code != FailureCode::none) {
        return Stop{0, false, Failure(code, run_.params.indexFile)};
    }
    for (std::size_t i = 0; i < count; ++i) {
        JournalIntent intent;
        if (auto failure = files_.describe(i, intent.target, intent.identity)) {
            return Stop{i, false, *failure};
        }
        const FollowUpWrite& size = files_.sizeWriteOf(i);
        intent.temp = files_.newFileOf(i);
        intent.patchFile = indexPath;
        intent.patchOffset = size.offset;
        intent.patch = size.bytes;
        intent.guardOffset = size.guardOffset;
        intent.guard = size.guard;
        intent.msgNumber = static_cast<std::uint64_t>(bodies_[i].body.record.msgNumber);
        intent.section = bodies_[i].body.section;
        record_.intents.push_back(std::move(intent));
    }
    return {};
}

// Where the entries of the first count bodies go in each file, and what they leave.
std::vector<JournalAppend> BatchCommit::appendsFor(std::size_t count) const {
    std::vector<JournalAppend> appends;
    for (const EntryFile* file : {&report_, &log_}) {
        if (!file->planned) {
            continue;
        }
        const AppendPlan& plan = file->plan;
        JournalAppend append;
        append.file = plan.hostPath;
        append.identity = plan.identity.value_or(FileIdentity{});
        append.lengthBefore = plan.lengthBefore;
        append.tailFrom = plan.writtenFrom;
        append.tail = plan.overwritten;
        for (std::size_t i = 0; i < count && i < plan.steps.size(); ++i) {
            const AppendStep& step = plan.steps[i];
            append.entries.push_back({plan.offsets[i], step.lengthAfter, step.overwritten});
            append.tailFrom = step.tailFrom;
            append.tail = step.tail;
        }
        appends.push_back(std::move(append));
    }
    return appends;
}

std::vector<JournalFileState> BatchCommit::entryFilesAsTheyStand() const {
    std::vector<JournalFileState> states;
    for (const EntryFile* file : {&report_, &log_}) {
        if (file->planned) {
            const AppendPlan& plan = file->plan;
            states.push_back({plan.hostPath, plan.identity.value_or(FileIdentity{}),
                              plan.lengthBefore, plan.writtenFrom, plan.overwritten});
        }
    }
    return states;
}

// Before any entry is written, the journal must say how the files stand, so that a
// power cut that keeps entries of a batch whose record it lost lets the next run take
// them off. Beginning anew drops the records, whose promises are flushed first.
BatchCommit::Step BatchCommit::beginJournalIfNeeded() {
    if (!run_.journal.active() || record_.intents.empty()) {
        return {};
    }
    const std::vector<JournalFileState> states = entryFilesAsTheyStand();
    // The record as it would be with every body described; it only shrinks if a body's
    // entry fails on the way.
    record_.appends = appendsFor(record_.intents.size());
    if (run_.journal.describes(states) &&
        run_.journal.hasRoomFor(run_.journal.recordSize(record_), run_.batch.journalBytes)) {
        return {};
    }
    if (run_.journal.holdsBatches()) {
        std::optional<Failure> failure =
            flushFileIfThere(run_.files.fileSystem(), run_.params.indexFile);
        for (const EntryFile* file : {&report_, &log_}) {
            if (!failure && file->planned) {
                failure = run_.files.flushChannel(file->channel);
            }
        }
        if (failure) {
            return Stop{0, false, *failure};
        }
    }
    if (const FsResult code = run_.journal.beginAnew(states); code != FailureCode::none) {
        return Stop{0, false, Failure(code, journalFileName)};
    }
    return {};
}

// The record of the bodies still to be placed, appended to the journal and flushed with
// the replacements; a record that cannot be written keeps the whole batch out of place.
BatchCommit::Step BatchCommit::recordInJournal() {
    const std::size_t count = std::min(bodiesToPlace(), record_.intents.size());
    if (!run_.journal.active() || count == 0) {
        return {};
    }
    if (count < record_.intents.size()) {
        record_.intents.resize(count);
        record_.appends = appendsFor(count);
    }
    if (const FsResult code = run_.journal.append(record_); code != FailureCode::none) {
        return Stop{0, false, Failure(code, journalFileName)};
    }
    recorded_ = true;
    return {};
}

// Each body's report entry before its log entry: a report that fails at a body leaves that
// body with no log entry.
BatchCommit::Step BatchCommit::writeEntries() {
    if (!report_.planned || bodiesToPlace() == 0) {
        return {};
    }
    Step stop;
    const std::size_t reports = std::min(bodiesToPlace(), report_.texts.size());
    if (auto failure =
            writeAppends(run_.files, report_.channel, report_.plan, reports, report_.whole)) {
        stop = Stop{report_.whole, true, *failure};
    }
    if (!log_.planned) {
        return stop;
    }
    const std::size_t logs = std::min({reports, report_.whole, log_.texts.size()});
    if (auto failure = writeAppends(run_.files, log_.channel, log_.plan, logs, log_.whole)) {
        stop = earlier(stop, Stop{log_.whole, true, *failure});
    }
    return stop;
}

// Closed once flushed with the batch. A close that fails is the failure of the first body.
BatchCommit::Step BatchCommit::closeEntries() {
    Step stop;
    for (EntryFile* file : {&report_, &log_}) {
        if (file->planned) {
            if (auto failure = closeAppends(run_.files, file->channel)) {
                stop = Stop{0, true, *failure};
            }
        }
    }
    return stop;
}

// Entries of bodies that stay out of place come off again; the journal no longer
// describes the files, and begins anew before the next batch's entries.
BatchCommit::Step BatchCommit::keepEntriesOfPlaced(std::size_t placed) {
    Step stop;
    for (EntryFile* file : {&report_, &log_}) {
        if (file->planned && file->whole > placed) {
            file->whole = placed;
            run_.journal.forgetEntryFiles();
            std::optional<Failure> failure =
                keepAppends(run_.files, file->channel, file->plan, placed);
            const std::optional<Failure> closed = closeAppends(run_.files, file->channel);
            failure = failure ? failure : closed;
            if (failure) {
                stop = Stop{0, true, *failure};
            }
        }
    }
    return stop;
}

void BatchCommit::noteLeftOut(std::size_t placed) const {
    for (std::size_t i = 0; i < placed && run_.errors != nullptr; ++i) {
        if (files_.leftOut(i)) {
            *run_.errors << "velkor: message " << bodies_[i].body.report.msgNumberText
                         << ": another program "
                         << (files_.placementOf(i) == Placement::targetGone
                                 ? "removed its body "
                                 : "put another file in the place of its body ")
                         << files_.pathOf(i)
                         << " while it was stripped; the body is left as that program left it, "
                            "without a new size or entries\n";
        }
    }
}

BatchPlacement BatchCommit::renameBodies() {
    return files_.renameInOrder(bodiesToPlace());
}

// Through one open of the index: the file that is the index now, so that an index the BBS
// has put in place of the one scanned gets the sizes. Not flushed: the journal's record
// holds them until the end of the run flushes the index; a size that could not be written
// keeps the journal for the next run.
BatchCommit::Step BatchCommit::writeSizes(std::size_t placed) {
    std::size_t done = 0;
    if (auto failure = files_.writeSizes(placed, done)) {
        run_.journal.keepForNextRun();
        return Stop{std::min(done, placed - 1), true, *failure};
    }
    return {};
}

// The run's figures count a body once it is in place (for a preview: in memory).
void BatchCommit::countPlaced(std::size_t placed) {
    RunStats& stats = run_.stats;
    for (std::size_t i = 0; i < placed; ++i) {
        const StripOutcome& outcome = bodies_[i].body.outcome;
        stats.messagesStripped += 1;
        stats.routingLinesRemoved += static_cast<std::int64_t>(outcome.headersRemoved);
        stats.bytesBefore += outcome.oldLength;
        stats.bytesAfter += outcome.newLength;
    }
}

void BatchCommit::showPreview(std::size_t placed) {
    if (!run_.dryRun) {
        return;
    }
    for (std::size_t i = 0; i < placed; ++i) {
        const StrippedBody& body = bodies_[i].body;
        run_.preview.push_back(
            {body.report.msgNumberText, body.outcome.headersRemoved, body.outcome.bytesRemoved});
    }
}

void BatchCommit::raiseStop() {
    Failure failure = stop_->failure;
    failure.withCounters(bodies_[stop_->at].counters);
    throw failure;
}

}  // namespace velkor
