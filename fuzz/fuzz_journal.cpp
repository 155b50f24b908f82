// A journal of arbitrary bytes, as a killed run or another program may leave one: reading
// it never fails, intents are given only when the check holds, intents read back encode
// to the very bytes they came from, and whatever is encoded reads back.
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/run_journal.hpp"

namespace velkor::fuzz {
namespace {

void checkDecode(const std::string& bytes) {
    std::vector<JournalIntent> intents;
    const JournalState state = decodeJournal(bytes, intents);
    check(state == JournalState::intent || intents.empty(), "only intents read back are given");
    if (state == JournalState::intent) {
        check(!intents.empty(), "a journal with intents gives them");
        check(encodeJournal(intents) == bytes, "intents read back encode to their bytes");
    }
    std::vector<JournalIntent> again;
    check(decodeJournal(encodeJournal(intents), again) ==
                  (intents.empty() ? JournalState::idle : JournalState::intent) &&
              again == intents,
          "what is encoded reads back");
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor::fuzz;
    checkDecode(bytesOf(data, size));
    return 0;
}
