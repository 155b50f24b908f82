#include "msgbase/index_scan.hpp"

#include "core/constants.hpp"
#include "core/number.hpp"
#include "msgbase/index_file.hpp"

namespace velkor {

namespace {

// The file length in records, rounded once to single precision; a partial record at the
// end leaves a fraction that the rounding of each record number meets.
float lastScanPosition(RunState& run) {
    const double records = static_cast<double>(run.files.fileLength(mainChannel)) /
                           static_cast<double>(indexRecordLength);
    return static_cast<float>(records);
}

}  // namespace

void scanMessageIndex(RunState& run, const StripConfig& config, ScanState& scan,
                      MessageHandler& handler) {
    scan.newestMsg = config.lastMsg;
    run.files.closeAll();
    run.files.openForRecords(mainChannel, run.params.indexFile, indexRecordLength);
    // Record 1 is never judged.
    for (float position = lastScanPosition(run); position >= 2; position -= 1) {
        // Between two records no file is half-changed: a stop asked for is made here.
        if (run.stopRequested()) {
            break;
        }
        const std::int32_t recordNumber = roundToWhole(position, WholeKind::longWhole);
        const IndexRecord record = readIndexRecord(run, recordNumber);
        if (judgeIndexRecord(run, record, recordNumber, config, scan, handler) ==
            ScanStep::stopScan) {
            break;
        }
    }
    run.files.closeAll();
}

}  // namespace velkor
