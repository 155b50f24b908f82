#pragma once
// Reading and writing records of the message index, on the main channel. The index is
// opened anew for every record and closed while anything else is done.

#include <cstdint>

#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"

namespace velkor {

// Every field but the subject; leaves the index open.
IndexRecord readIndexRecord(RunState& run, std::int32_t recordNumber);
// The subject, read again from the still open index; then closes all files.
Text readIndexSubject(RunState& run, std::int32_t recordNumber);
// Writes the four bytes of the size field alone; closes all files.
void writeIndexSize(RunState& run, std::int32_t recordNumber, std::int32_t newLength);

}  // namespace velkor
