#pragma once
// A whole journal file's bytes read at once, as the tests and the journal's fuzzer look at
// them; the run itself reads its journal a record at a time.

#include <string_view>
#include <vector>

#include "platform/guards/journal_format.hpp"

namespace velkor {

// What the bytes of a whole journal file hold: every record that checks, up to the first
// one that does not.
JournalState decodeJournal(std::string_view bytes, std::vector<JournalRecord>& records);

}  // namespace velkor
