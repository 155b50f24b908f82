#pragma once
// Reading and writing records of the message index, on the main channel. The index is
// opened anew for every record and closed while anything else is done.

#include <cstdint>

#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"

namespace velkor {

// Every field, the subject too, from one read; leaves the index open.
IndexRecord readIndexRecord(RunContext& run, std::int32_t recordNumber);
// Writes the four bytes of the size field alone; closes all files.
void writeIndexSize(RunContext& run, std::int32_t recordNumber, std::int32_t newLength);
// The same for many records through one open: the index opened for them (the file that
// is the index now), then each size field written; the caller closes all files.
void openIndexForSizes(RunContext& run);
void writeSizeField(RunContext& run, std::int32_t recordNumber, std::int32_t newLength);
// The same write, as the follow-up of a body's replacement: made by a later run when this
// one is killed between the two, as long as the record still holds record's message.
FollowUpWrite indexSizeFollowUp(const RunContext& run, std::int32_t recordNumber,
                                const IndexRecord& record, std::int32_t newLength);

}  // namespace velkor
