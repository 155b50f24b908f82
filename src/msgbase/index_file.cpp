#include "msgbase/index_file.hpp"

#include "core/constants.hpp"
#include "msgbase/index_layout.hpp"

namespace velkor {

// The index stays open from record to record: the same open file sees what the BBS
// writes meanwhile, also at the end of the file. It is opened anew after anything else
// has used the channel (a batch of bodies put in place writes their sizes through a
// fresh open), so that an index the BBS has replaced is read from then on.
IndexRecord readIndexRecord(RunContext& run, std::int32_t recordNumber) {
    if (!run.files.isOpen(mainChannel)) {
        run.files.openForRecords(mainChannel, run.params.indexFile, indexRecordLength);
    }
    const Text bytes = run.files.readRecord(mainChannel, recordNumber);
    IndexRecord record = decodeIndexRecord(bytes);
    record.subject = decodeIndexSubject(bytes);
    return record;
}

FollowUpWrite indexSizeFollowUp(const RunContext& run, std::int32_t recordNumber,
                                const IndexRecord& record, std::int32_t newLength) {
    const std::uint64_t start = indexRecordStart(recordNumber);
    return FollowUpWrite{.dosPath = run.params.indexFile,
                         .offset = start + sizeFieldOffset,
                         .bytes = encodeSize(newLength),
                         .guardOffset = start + msgNumberFieldOffset,
                         .guard = encodeMsgNumber(record.msgNumber)};
}

}  // namespace velkor
