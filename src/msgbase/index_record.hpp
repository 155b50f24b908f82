#pragma once
// One record of the message index: its fields, decoded from and encoded to the layout of
// msgbase/index_layout.hpp. A length byte beyond its counted text's area gives the whole
// area.

#include <cstdint>
#include <string_view>

#include "core/text.hpp"
#include "msgbase/index_layout.hpp"

namespace velkor {

struct IndexRecord {
    float msgNumber = 0;
    Text msgType;
    int statusByte = 0;
    std::int32_t msgSize = 0;
    Text toAddr;
    Text atAddr;
    Text fromCall;
    Text subject;  // read separately
    bool operator==(const IndexRecord&) const = default;
};

// Decodes every field but the subject from a record buffer (a short one is taken as
// zero-filled).
IndexRecord decodeIndexRecord(std::string_view record);
// The message number that the bytes of a record's number field give.
float decodeMsgNumber(std::string_view numberField);
// The subject of a record buffer.
Text decodeIndexSubject(std::string_view record);
// The indexRecordLength bytes of a record (unused areas zero): for test bases and
// generators.
Text encodeIndexRecord(const IndexRecord& record);
// The signed 32-bit little-endian bytes of a size: what the size field holds.
Text encodeSize(std::int32_t size);
// The unsigned 16-bit little-endian bytes of a message number.
Text encodeMsgNumber(float msgNumber);

}  // namespace velkor
