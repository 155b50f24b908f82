#include "msgbase/index_scan.hpp"

#include <cmath>

#include "core/constants.hpp"
#include "core/number.hpp"
#include "msgbase/index_file.hpp"
#include "msgbase/index_layout.hpp"

namespace velkor {

namespace {

// The file length in records, rounded once to single precision; a partial record at the
// end leaves a fraction that the rounding of each record number meets.
float lastScanPosition(RunState& run) {
    const double records = static_cast<double>(run.files.fileLength(mainChannel)) /
                           static_cast<double>(indexRecordLength);
    return static_cast<float>(records);
}

// The scan positions from the last one down to 2, one apart.
std::int32_t positionsDownTo2(float last) {
    return last < 2 ? 0 : static_cast<std::int32_t>(std::floor(last)) - 1;
}

}  // namespace

void scanMessageIndex(RunState& run, const StripConfig& config, ScanState& scan,
                      MessageHandler& handler, ScanWatcher* watcher) {
    scan.newestMsg = config.lastMsg;
    run.files.closeAll();
    run.files.openForRecords(mainChannel, run.params.indexFile, indexRecordLength);
    const float last = lastScanPosition(run);
    scan.recordsToJudge = positionsDownTo2(last);
    scan.recordsJudged = 0;
    scan.messagesStripped = 0;
    // Record 1 is never judged.
    for (float position = last; position >= 2; position -= 1) {
        // Between two records no file is half-changed: a stop asked for is made here, and
        // stripped bodies that have waited long enough are put in place.
        handler.betweenRecords(run);
        if (run.stopRequested()) {
            break;
        }
        const std::int32_t recordNumber = roundToWhole(position, WholeKind::longWhole);
        IndexRecord record = readIndexRecord(run, recordNumber);
        record.msgSize = handler.sizeNow(recordNumber, record.msgSize);
        const ScanStep step = judgeIndexRecord(run, record, recordNumber, config, scan, handler);
        ++scan.recordsJudged;
        if (watcher != nullptr) {
            watcher->recordJudged(run, scan);
        }
        if (step == ScanStep::stopScan) {
            break;
        }
    }
    run.files.closeAll();
}

}  // namespace velkor
