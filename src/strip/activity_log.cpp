#include "strip/activity_log.hpp"

#include "core/clock_text.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"

namespace velkor {

void appendLogEntry(RunState& run, const StripOutcome& outcome, const IndexRecord& record,
                    const Text& msgNumberText) {
    const Text removedBlock = leftText(outcome.bodyCopy, roundToWhole(outcome.bytesRemoved));
    run.files.openForAppend(mainChannel, joinText(run.params.homeDir, logFileName));
    run.files.writeItems(mainChannel,
                         {"The following ", numberItem(outcome.headersRemoved),
                          " header(s) removed from message #", msgNumberText},
                         true);
    run.files.writeItems(
        mainChannel,
        {"To ", record.toAddr, " From ", record.fromCall, " At ", timeText(run.clock), " on ",
         dateText(run.clock), " By Velkor ", versionText},
        true);
    run.files.writeItems(mainChannel, {removedBlock}, true);
    run.files.writeItems(mainChannel, {""}, true);
    run.files.closeAll();
}

}  // namespace velkor
