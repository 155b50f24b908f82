#pragma once
// One 272-byte record of the message index.

#include <cstdint>
#include <string_view>

#include "core/text.hpp"

namespace velkor {

struct IndexRecord {
    float msgNumber = 0;  // unsigned 16-bit at offset 0
    Text msgType;         // one character at offset 2
    int statusByte = 0;   // offset 3
    std::int32_t msgSize = 0;  // signed 32-bit at offset 5
    Text toAddr;    // counted text, length at 9, 6 characters at 10
    Text atAddr;    // counted text, length at 16, 10 characters at 17
    Text fromCall;  // counted text, length at 60, 6 characters at 61
    Text subject;   // counted text, length at 143, 128 characters at 144 (read separately)
    bool operator==(const IndexRecord&) const = default;
};

constexpr int sizeFieldOffset = 5;
constexpr int msgNumberFieldOffset = 0;

// Decodes every field but the subject from a 272-byte record buffer.
IndexRecord decodeIndexRecord(std::string_view record);
// The subject of a 272-byte record buffer.
Text decodeIndexSubject(std::string_view record);
// The 272 bytes of a record (unused areas zero): for test bases and generators.
Text encodeIndexRecord(const IndexRecord& record);
// The signed 32-bit little-endian bytes of a size.
Text encodeSize(std::int32_t size);
// The unsigned 16-bit little-endian bytes of a message number.
Text encodeMsgNumber(float msgNumber);

}  // namespace velkor
