#include "strip/strip_job.hpp"

#include "msgbase/index_layout.hpp"
#include "strip/report_file.hpp"

namespace velkor {

// A body already waiting in the batch (a message that a second section selects) is put
// in place first, so that it is stripped again from its new body, as it would be if it
// had been put in place at once.
bool StripJob::handOver(RunState& run, const HandOver& message) {
    if (batch_.holds(bodyFilePath(run.params.bodyDir, message.msgNumberText))) {
        batch_.commit(run);
    }
    StripOutcome outcome = prepareStrippedBody(run, message.msgNumberText);
    if (!outcome.stripped) {
        return false;
    }
    const float headersRemoved = outcome.headersRemoved;
    batch_.add(run,
               BodyBatch::Body{std::move(outcome), message.record, message.recordNumber,
                               reportFactsOf(message.msgNumberText, headersRemoved, message.config,
                                             message.matchedSubject, message.matchedType),
                               message.section, message.scanTop});
    return true;
}

}  // namespace velkor
