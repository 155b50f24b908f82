#include "strip/body_batch.hpp"

#include <algorithm>
#include <utility>

#include "core/number.hpp"
#include "msgbase/index_file.hpp"
#include "strip/activity_log.hpp"

namespace velkor {

namespace {

// Room made for a batch's bodies at its first: the default batch whole, a larger one in
// steps as it grows.
constexpr std::size_t reservedBodies = 128;

}  // namespace

BodyBatch::~BodyBatch() {
    for (Waiting& waiting : waiting_) {
        fs_.abandonReplace(waiting.file.temp);
    }
}

void BodyBatch::add(RunState& run, Body body) {
    const Text path = body.outcome.bodyPath;
    FileHandle temp = run.files.writeReplacement(path, body.outcome.newBody);
    // What waits holds no more of the body than its entries need: its new bytes are in
    // the replacement, and of the old ones only the lines the log shows.
    body.outcome.newBody.clear();
    body.outcome.newBody.shrink_to_fit();
    if (!run.options.writeLog) {
        body.outcome.bodyCopy.clear();
        body.outcome.bodyCopy.shrink_to_fit();
    }
    FollowUpWrite sizeWrite =
        indexSizeFollowUp(run, body.recordNumber, body.record, body.outcome.newLength);
    if (waiting_.empty()) {
        firstAt_ = run.clock.steadyMilliseconds();
        waiting_.reserve(std::min<std::size_t>(limits_.bodies, reservedBodies));
    }
    waiting_.push_back(Waiting{std::move(body),
                               PlacedFile{std::move(temp), path, std::move(sizeWrite)},
                               run.processedCount, run.missingBodies, run.msgNumberText});
    paths_.insert(path);
    if (waiting_.size() >= std::max<std::size_t>(limits_.bodies, 1)) {
        commit(run);
    }
}

bool BodyBatch::holds(const Text& bodyPath) const {
    return paths_.contains(bodyPath);
}

void BodyBatch::commitWhenDue(RunState& run) {
    if (!waiting_.empty() && run.clock.steadyMilliseconds() - firstAt_ >= limits_.milliseconds) {
        commit(run);
    }
}

void BodyBatch::restoreCounters(RunState& run, const Waiting& waiting) {
    run.processedCount = waiting.processedCount;
    run.missingBodies = waiting.missingBodies;
    run.msgNumberText = waiting.msgNumberText;
}

// The batch is emptied first: whatever fails below, no body of it is put in place twice.
void BodyBatch::commit(RunState& run) {
    if (waiting_.empty()) {
        return;
    }
    run.files.closeAll();  // the index the scan reads, before the sizes are written
    std::vector<Waiting> batch = std::exchange(waiting_, {});
    paths_.clear();
    std::vector<PlacedFile> files;
    for (Waiting& waiting : batch) {
        files.push_back(std::move(waiting.file));
    }
    const BatchPlacement placed = run.files.placeReplacements(files);
    if (placed.directoriesFailed) {
        // The renames may not outlast a power cut: no size or entry is written for them
        // (the journal keeps the sizes for the next run).
        restoreCounters(run, batch.front());
        throw *placed.failure;
    }
    writeFollowUps(run, batch, placed.placed);
    if (placed.failure) {
        restoreCounters(run, batch[placed.placed]);
        throw *placed.failure;
    }
}

// The index sizes first, so that every body put in place has its size even when an entry
// cannot be written; then the report and log entries. All in scan order, each with the
// run's counters as they stood when its body was stripped, so that a failure here is
// told as it would be for that body alone.
void BodyBatch::writeFollowUps(RunState& run, const std::vector<Waiting>& batch,
                               std::size_t count) {
    if (count == 0) {
        return;
    }
    const float processed = run.processedCount;
    const float missing = run.missingBodies;
    const Text msgNumber = run.msgNumberText;
    writeSizes(run, batch, count);
    run.files.followUpsDone();
    std::vector<Text> reports;
    std::vector<Text> logs;
    for (std::size_t i = 0; i < count; ++i) {
        const Body& body = batch[i].body;
        if (run.dryRun) {
            run.preview.push_back({body.report.msgNumberText, body.outcome.headersRemoved,
                                   body.outcome.bytesRemoved});
        }
        reports.push_back(reportEntryText(run, body.report));
        if (run.options.writeLog) {
            logs.push_back(logEntryText(run, body.outcome, body.record, body.report.msgNumberText));
        }
    }
    // The entries go first to last in one write each; a failure is that of the first.
    restoreCounters(run, batch.front());
    appendReportEntries(run, reports);
    if (run.options.writeLog) {
        appendLogEntries(run, logs);
    }
    run.processedCount = processed;
    run.missingBodies = missing;
    run.msgNumberText = msgNumber;
}

// Through one open of the index: the file that is the index now, so that an index the BBS
// has put in place of the one scanned gets the sizes.
void BodyBatch::writeSizes(RunState& run, const std::vector<Waiting>& batch, std::size_t count) {
    restoreCounters(run, batch.front());
    openIndexForSizes(run);
    for (std::size_t i = 0; i < count; ++i) {
        restoreCounters(run, batch[i]);
        writeSizeField(run, batch[i].body.recordNumber, batch[i].body.outcome.newLength);
    }
    run.files.closeAll();
}

}  // namespace velkor
