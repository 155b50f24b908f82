#include "support/journal_bytes.hpp"

#include <utility>

namespace velkor {

JournalState decodeJournal(std::string_view bytes, std::vector<JournalRecord>& records) {
    records.clear();
    const JournalHead head = journalHeadOf(bytes);
    if (head.version == JournalHead::Version::none) {
        return journalStateOfHeadless(bytes);
    }
    if (head.version == JournalHead::Version::retired) {
        return JournalState::retired;
    }
    bytes.remove_prefix(head.length);
    JournalReading reading;
    for (JournalRecord record; decodeJournalRecord(bytes, head.version, reading, record);) {
        records.push_back(std::move(record));
    }
    return JournalState::idle;
}

}  // namespace velkor
