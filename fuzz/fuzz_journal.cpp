// A journal of arbitrary bytes, as a killed run, a power cut or another program may leave
// one: reading it never fails, only records whose check holds are given, the records read
// back encode to the very bytes they came from (the journal's front, up to the first
// record that does not check), and whatever is encoded reads back.
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/guards/journal_format.hpp"

namespace velkor::fuzz {
namespace {

std::string encodedWhole(const std::vector<JournalBatch>& batches) {
    std::string bytes = journalHeader();
    for (const JournalBatch& batch : batches) {
        bytes += encodeJournalBatch(batch);
    }
    return bytes;
}

void checkDecode(const std::string& bytes) {
    std::vector<JournalBatch> batches;
    const JournalState state = decodeJournal(bytes, batches);
    check(state == JournalState::idle || batches.empty(), "only a whole header gives records");
    if (state == JournalState::idle && bytes.starts_with(journalHeader())) {
        check(bytes.starts_with(encodedWhole(batches)), "records read back encode to their bytes");
    }
    std::vector<JournalBatch> again;
    check(decodeJournal(encodedWhole(batches), again) == JournalState::idle && again == batches,
          "what is encoded reads back");
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor::fuzz;
    checkDecode(bytesOf(data, size));
    return 0;
}
