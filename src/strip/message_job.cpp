#include "strip/message_job.hpp"

#include "msgbase/index_file.hpp"
#include "strip/activity_log.hpp"
#include "strip/body_strip.hpp"
#include "strip/report_file.hpp"

namespace velkor {

namespace {

void recordPreview(RunState& run, const HandOver& message, const StripOutcome& outcome) {
    run.preview.push_back({message.msgNumberText, outcome.headersRemoved, outcome.bytesRemoved});
}

// The index size, the report entry and the log entry of a rewritten body, in that order.
void recordStripped(RunState& run, const HandOver& message, const StripOutcome& outcome) {
    writeIndexSize(run, message.recordNumber, outcome.newLength);
    run.files.followUpDone();
    appendReportEntry(run,
                      ReportFacts{message.msgNumberText, outcome.headersRemoved, message.config,
                                  message.matchedSubject, message.matchedType});
    if (run.options.writeLog) {
        appendLogEntry(run, outcome, message.record, message.msgNumberText);
    }
}

}  // namespace

bool StripJob::handOver(RunState& run, const HandOver& message) {
    const IndexSlot slot{message.recordNumber, message.record};
    const StripOutcome outcome = stripMessageBody(run, message.msgNumberText, &slot);
    if (!outcome.stripped) {
        return false;
    }
    if (run.dryRun) {
        recordPreview(run, message, outcome);
    }
    recordStripped(run, message, outcome);
    return true;
}

}  // namespace velkor
