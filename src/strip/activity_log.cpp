#include "strip/activity_log.hpp"

#include "core/clock_text.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"

namespace velkor {

Text logEntryText(RunContext& run, const StripOutcome& outcome, const IndexRecord& record,
                  const Text& msgNumberText) {
    // The removed lines are taken as the first bytesRemoved bytes of bodyCopy, so they have to
    // stand at its front; the count is rounded to a whole number first.
    const Text removedBlock = leftText(outcome.bodyCopy, roundToWhole(outcome.bytesRemoved));
    return Text("The following ") + numberItem(outcome.headersRemoved) +
           " header(s) removed from message #" + msgNumberText + Text(lineEnd) + "To " +
           record.toAddr + " From " + record.fromCall + " At " + timeText(run.clock) + " on " +
           dateText(run.clock) + " By Velkor " + Text(versionText) + Text(lineEnd) + removedBlock +
           Text(lineEnd) + Text(lineEnd);
}

}  // namespace velkor
