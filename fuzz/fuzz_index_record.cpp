// Index records of arbitrary bytes, and a whole index of them. Each field is what its
// bytes say, read here on its own from the record layout (unsigned number, signed size,
// counted texts cut to their areas); a decoded record encodes and decodes to itself; and
// the scan hands over exactly the records it reads, from the last one down to record 2.
#include <algorithm>
#include <vector>

#include "config/strip_config.hpp"
#include "core/failure.hpp"
#include "fuzz_support.hpp"
#include "msgbase/index_record.hpp"
#include "msgbase/index_scan.hpp"

namespace velkor::fuzz {
namespace {

constexpr auto recordLength = static_cast<std::size_t>(indexRecordLength);
// Longer inputs still have their first record checked, but no index is made of them.
constexpr std::size_t largestIndex = 64 * recordLength;

// The cast to unsigned char comes first because a plain char may be signed: byte FF has to give
// 255, not a huge unsigned number.
unsigned byteAt(const std::string& record, int at) {
    return static_cast<unsigned char>(record[static_cast<std::size_t>(at)]);
}

// The byte at the offset is the count and the text starts right after it. A count of 200 before an
// area of 6 gives 6 bytes.
std::string counted(const std::string& record, int at, int area) {
    return record.substr(static_cast<std::size_t>(at) + 1,
                         std::min<std::size_t>(byteAt(record, at), static_cast<std::size_t>(area)));
}

void checkRecord(std::string record) {
    // A short or empty input is filled up with zero bytes, so that each field offset below lies
    // inside the record.
    record.resize(recordLength, '\0');
    const IndexRecord decoded = decodeIndexRecord(record);
    // The low byte comes first: bytes 34 12 (hex) give 4660. A float holds all 16-bit values
    // exactly, so == is sound here.
    check(decoded.msgNumber == static_cast<float>(byteAt(record, msgNumberFieldOffset) |
                                                  byteAt(record, msgNumberFieldOffset + 1) << 8),
          "the message number is unsigned 16-bit");
    check(decoded.msgType == record.substr(msgTypeFieldOffset, 1), "the type is one byte");
    check(decoded.statusByte == static_cast<int>(byteAt(record, statusFieldOffset)),
          "the status is one byte");
    // Encoding the size back and comparing bytes tests the sign too, without a second signed
    // decoder here.
    check(encodeSize(decoded.msgSize) == record.substr(sizeFieldOffset, sizeFieldWidth),
          "the size is the bytes of the size field");
    check(decoded.toAddr == counted(record, toAddrFieldOffset, toAddrArea), "toAddr");
    check(decoded.atAddr == counted(record, atAddrFieldOffset, atAddrArea), "atAddr");
    check(decoded.fromCall == counted(record, fromCallFieldOffset, fromCallArea), "fromCall");
    check(decodeIndexSubject(record) == counted(record, subjectFieldOffset, subjectArea),
          "subject");
    // The subject has its own decoder, so it is put into the copy before encoding and compared
    // separately afterwards. Only decoded values are compared, so bytes behind a counted text may
    // differ.
    IndexRecord withSubject = decoded;
    withSubject.subject = decodeIndexSubject(record);
    const Text again = encodeIndexRecord(withSubject);
    check(again.size() == recordLength, "a record encodes to a whole record");
    check(decodeIndexRecord(again) == decoded && decodeIndexSubject(again) == withSubject.subject,
          "a decoded record encodes and decodes to itself");
}

// Every hand-over, by record number.
class Recorder : public MessageHandler {
public:
    // The record is kept by value, since the comparison starts only after the scan has ended.
    bool handOver(RunState&, const HandOver& message) override {
        handed.emplace_back(message.recordNumber, message.record);
        return false;
    }
    std::vector<std::pair<std::int32_t, IndexRecord>> handed;
};

void checkScan(const std::string& index) {
    scratchDir().write("MSGS.IDX", index);
    FuzzRun fuzz;
    fuzz.run.params.indexFile = "MSGS.IDX";
    StripConfig config;
    config.stripSize = -1;
    config.sections.push_back({.subjectItems = {"*"}, .typeItems = {"*"}});
    ScanState scan;
    Recorder recorder;
    try {
        scanMessageIndex(fuzz.run, config, scan, recorder);
    } catch (const Failure&) {
        check(false, "a scan of a plain index file does not fail");
    }
    // The division rounds to the nearest record: two records and a tail of half a record or more
    // count as 3, a shorter tail leaves 2.
    const auto lastRecord =
        static_cast<std::int32_t>((index.size() + recordLength / 2) / recordLength);
    // Starting from the last record bounds the first hand-over as well.
    std::int32_t previous = lastRecord;
    for (const auto& [number, record] : recorder.handed) {
        check(number >= 2 && number <= previous, "records are read from the last down to 2");
        // substr throws when its start is past the end, hence the min. A record cut short by the
        // end of the file is compared as if zero bytes followed.
        std::string bytes = index.substr(
            std::min<std::size_t>(index.size(), indexRecordStart(number)), recordLength);
        bytes.resize(recordLength, '\0');
        IndexRecord expected = decodeIndexRecord(bytes);
        expected.subject = decodeIndexSubject(bytes);
        check(record == expected, "the record handed over is the one at its number");
        previous = number;
    }
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor::fuzz;
    const std::string bytes = bytesOf(data, size);
    checkRecord(bytes.substr(0, recordLength));
    if (size <= largestIndex) {
        checkScan(bytes);
    }
    return 0;
}
