#include "msgbase/index_file.hpp"

#include "core/constants.hpp"

namespace velkor {

IndexRecord readIndexRecord(RunState& run, std::int32_t recordNumber) {
    // The index is opened anew for every record, so that what the BBS has written
    // meanwhile, also at the end of the file, is seen.
    run.files.closeChannel(mainChannel);
    run.files.openForRecords(mainChannel, run.params.indexFile, indexRecordLength);
    return decodeIndexRecord(run.files.readRecord(mainChannel, recordNumber));
}

Text readIndexSubject(RunState& run, std::int32_t recordNumber) {
    const Text subject = decodeIndexSubject(run.files.readRecord(mainChannel, recordNumber));
    run.files.closeAll();
    return subject;
}

void writeIndexSize(RunState& run, std::int32_t recordNumber, std::int32_t newLength) {
    // Only the four bytes of the size field are written: a change the BBS has made to
    // the rest of the record since it was read stays, and a partial record at the end of
    // the file is not padded out.
    run.files.openForRecords(mainChannel, run.params.indexFile, indexRecordLength);
    run.files.writeRecordField(mainChannel, recordNumber, sizeFieldOffset, encodeSize(newLength));
    run.files.closeAll();
}

FollowUpWrite indexSizeFollowUp(const RunState& run, std::int32_t recordNumber,
                                const IndexRecord& record, std::int32_t newLength) {
    const std::uint64_t start = indexRecordStart(recordNumber);
    return FollowUpWrite{.dosPath = run.params.indexFile,
                         .offset = start + sizeFieldOffset,
                         .bytes = encodeSize(newLength),
                         .guardOffset = start + msgNumberFieldOffset,
                         .guard = encodeMsgNumber(record.msgNumber)};
}

}  // namespace velkor
