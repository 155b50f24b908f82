// A journal of arbitrary bytes, as a killed run, a power cut or another program may leave
// one: reading it never fails, only records whose check holds are given, the records read
// back encode to the very bytes they came from (the journal's front, up to the first
// record that does not check), and whatever is encoded reads back.
#include <string>
#include <variant>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/guards/journal_format.hpp"
#include "support/journal_bytes.hpp"

namespace velkor::fuzz {
namespace {

std::string encodedWhole(const std::vector<JournalRecord>& records) {
    std::string bytes = journalHeader();
    for (const JournalRecord& record : records) {
        bytes += std::holds_alternative<JournalBegin>(record)
                     ? encodeJournalBegin(std::get<JournalBegin>(record))
                     : encodeJournalBatch(std::get<JournalBatch>(record));
    }
    return bytes;
}

void checkDecode(const std::string& bytes) {
    std::vector<JournalRecord> records;
    const JournalState state = decodeJournal(bytes, records);
    check(state == JournalState::idle || records.empty(), "only a whole header gives records");
    if (state == JournalState::idle && bytes.starts_with(journalHeader())) {
        check(bytes.starts_with(encodedWhole(records)), "records read back encode to their bytes");
        std::vector<JournalRecord> again;
        check(decodeJournal(encodedWhole(records), again) == JournalState::idle && again == records,
              "what is encoded reads back");
    }
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor::fuzz;
    checkDecode(bytesOf(data, size));
    return 0;
}
