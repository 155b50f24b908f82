#pragma once
// One record of the message index: its layout and its fields. The index is records of
// indexRecordLength bytes (core/file_table.hpp) and nothing else; numbers are
// little-endian. A counted text is a length byte and the area after it; a length beyond
// the area gives the whole area.

#include <cstdint>
#include <string_view>

#include "core/file_table.hpp"
#include "core/text.hpp"

namespace velkor {

// Where each field lies: the offset of its first byte from the start of the record, and
// for a counted text the offset of its length byte and the size of its area.
constexpr int msgNumberFieldOffset = 0;  // unsigned 16-bit
constexpr int msgNumberFieldWidth = 2;
constexpr int msgTypeFieldOffset = 2;  // one character
constexpr int statusFieldOffset = 3;   // one byte
constexpr int sizeFieldOffset = 5;     // signed 32-bit, the body's size in bytes
constexpr int sizeFieldWidth = 4;
constexpr int toAddrFieldOffset = 9;  // counted text
constexpr int toAddrArea = 6;
constexpr int atAddrFieldOffset = 16;  // counted text
constexpr int atAddrArea = 10;
// The BBS's bulletin ID, a counted text that Velkor does not read.
constexpr int bidFieldOffset = 27;
constexpr int bidArea = 32;
constexpr int fromCallFieldOffset = 60;  // counted text
constexpr int fromCallArea = 6;
constexpr int subjectFieldOffset = 143;  // counted text
constexpr int subjectArea = 128;

// The offset in the index of record r (from 1).
constexpr std::uint64_t indexRecordStart(std::int32_t recordNumber) {
    return static_cast<std::uint64_t>(recordNumber - 1) *
           static_cast<std::uint64_t>(indexRecordLength);
}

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
