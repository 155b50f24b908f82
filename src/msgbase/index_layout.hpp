#pragma once
// The layout of the BBS's message base: the index is records of indexRecordLength bytes
// and nothing else, each field at a fixed offset (numbers little-endian; a counted text
// is a length byte and the area after it); the body of message n is the file "BB" n
// ".MSG" in the body directory.

#include <cstdint>
#include <string_view>

#include "core/text.hpp"

namespace velkor {

constexpr int indexRecordLength = 272;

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

// The body file's name for the message number as a text ("1234" gives "BB1234.MSG").
Text bodyFileName(std::string_view msgNumberText);
// The body file's path: MSG_DIR, the prefix of body file names, as it is given, then the
// body file's name.
Text bodyFilePath(std::string_view bodyDir, std::string_view msgNumberText);

}  // namespace velkor
