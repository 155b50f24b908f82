// Index records of arbitrary bytes, and a whole index of them. Each field is what its
// bytes say, read here from the record layout on its own (unsigned number, signed size,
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

constexpr std::size_t recordLength = 272;
constexpr std::size_t largestIndex = 64 * recordLength;

unsigned byteAt(const std::string& record, std::size_t at) {
    return static_cast<unsigned char>(record[at]);
}

std::string counted(const std::string& record, std::size_t at, std::size_t area) {
    return record.substr(at + 1, std::min<std::size_t>(byteAt(record, at), area));
}

void checkRecord(std::string record) {
    record.resize(recordLength, '\0');
    const IndexRecord decoded = decodeIndexRecord(record);
    check(decoded.msgNumber == static_cast<float>(byteAt(record, 0) | byteAt(record, 1) << 8),
          "the message number is unsigned 16-bit");
    check(decoded.msgType == record.substr(2, 1), "the type is byte 2");
    check(decoded.statusByte == static_cast<int>(byteAt(record, 3)), "the status is byte 3");
    check(encodeSize(decoded.msgSize) == record.substr(5, 4), "the size is bytes 5 to 8");
    check(decoded.toAddr == counted(record, 9, 6), "toAddr");
    check(decoded.atAddr == counted(record, 16, 10), "atAddr");
    check(decoded.fromCall == counted(record, 60, 6), "fromCall");
    check(decodeIndexSubject(record) == counted(record, 143, 128), "subject");
    IndexRecord withSubject = decoded;
    withSubject.subject = decodeIndexSubject(record);
    const Text again = encodeIndexRecord(withSubject);
    check(again.size() == recordLength, "a record encodes to 272 bytes");
    check(decodeIndexRecord(again) == decoded && decodeIndexSubject(again) == withSubject.subject,
          "a decoded record encodes and decodes to itself");
}

// Every hand-over, by record number.
class Recorder : public MessageHandler {
public:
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
    const auto lastRecord =
        static_cast<std::int32_t>((index.size() + recordLength / 2) / recordLength);
    std::int32_t previous = lastRecord;
    for (const auto& [number, record] : recorder.handed) {
        check(number >= 2 && number <= previous, "records are read from the last down to 2");
        std::string bytes = index.substr(
            std::min<std::size_t>(index.size(), (number - 1) * recordLength), recordLength);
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
