#pragma once
// Reading and writing records of the message index, on the main channel. The index stays
// open from record to record, and is opened anew once anything else has used the channel.

#include <cstdint>

#include "core/follow_up_write.hpp"
#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"

namespace velkor {

// Every field, the subject too, from one read; leaves the index open.
IndexRecord readIndexRecord(RunContext& run, std::int32_t recordNumber);
// The four bytes of a record's size field, as the follow-up of its body's replacement:
// written after the rename (BatchFiles::writeSizes), so that a change the BBS has made
// to the rest of the record since it was read stays, and a partial record at the end of
// the file is not padded out; made by a later run when this one is killed between the
// two, as long as the record still holds record's message.
FollowUpWrite indexSizeFollowUp(const RunContext& run, std::int32_t recordNumber,
                                const IndexRecord& record, std::int32_t newLength);

}  // namespace velkor
