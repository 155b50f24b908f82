#include "msgbase/index_record.hpp"

#include <algorithm>
#include <cstddef>

namespace velkor {

namespace {

// Offsets, widths and areas as positions in a buffer.
constexpr std::size_t at(int offset) {
    return static_cast<std::size_t>(offset);
}

constexpr std::size_t recordLength = at(indexRecordLength);

unsigned byteAt(std::string_view record, std::size_t offset) {
    // Where char is signed, a byte of 0xC8 would otherwise become -56 and then a huge unsigned
    // length.
    return static_cast<unsigned char>(record[offset]);
}

// A counted text: the length byte at offset, the characters after it; a length beyond
// the area gives the whole area.
Text countedText(std::string_view record, int offset, int area) {
    // With an area of 6, a length byte of 4 gives four characters and one of 9 gives six.
    const std::size_t length = std::min<std::size_t>(byteAt(record, at(offset)), at(area));
    return Text(record.substr(at(offset) + 1, length));
}

void putCountedText(Text& record, int offset, int area, std::string_view text) {
    // Holds the uncut length up to 255: ten characters in an area of 6 store 10, and countedText
    // reads six back.
    record[at(offset)] = static_cast<char>(std::min<std::size_t>(text.size(), 255));
    const std::string_view shown = text.substr(0, std::min(text.size(), at(area)));
    // Replaces as many bytes as it inserts, so the record keeps its length and later fields stay
    // at their offsets.
    record.replace(at(offset) + 1, shown.size(), shown);
}

// The whole record: a short buffer is taken as zero-filled.
Text wholeRecord(std::string_view record) {
    Text bytes(record.substr(0, std::min(record.size(), recordLength)));
    bytes.resize(recordLength, '\0');
    return bytes;
}

// The unsigned little-endian number of width bytes at offset.
std::uint32_t numberAt(std::string_view record, int offset, int width) {
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < at(width); ++i) {
        // The bytes 0x34 0x12 give 0x34 + 0x1200 = 0x1234. A width above 4 would shift past the 32
        // bits.
        number |= std::uint32_t{byteAt(record, at(offset) + i)} << (8 * i);
    }
    return number;
}

// The width low bytes of number, little-endian.
Text bytesOf(std::uint32_t number, int width) {
    Text bytes(at(width), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    }
    return bytes;
}

}  // namespace

IndexRecord decodeIndexRecord(std::string_view buffer) {
    const Text record = wholeRecord(buffer);
    IndexRecord decoded;
    decoded.msgNumber =
        static_cast<float>(numberAt(record, msgNumberFieldOffset, msgNumberFieldWidth));
    decoded.msgType = Text(1, record[at(msgTypeFieldOffset)]);
    decoded.statusByte = static_cast<int>(byteAt(record, at(statusFieldOffset)));
    decoded.msgSize = static_cast<std::int32_t>(numberAt(record, sizeFieldOffset, sizeFieldWidth));
    decoded.toAddr = countedText(record, toAddrFieldOffset, toAddrArea);
    decoded.atAddr = countedText(record, atAddrFieldOffset, atAddrArea);
    decoded.fromCall = countedText(record, fromCallFieldOffset, fromCallArea);
    return decoded;
}

Text decodeIndexSubject(std::string_view buffer) {
    return countedText(wholeRecord(buffer), subjectFieldOffset, subjectArea);
}

Text encodeIndexRecord(const IndexRecord& record) {
    Text bytes(recordLength, '\0');
    bytes.replace(at(msgNumberFieldOffset), at(msgNumberFieldWidth),
                  encodeMsgNumber(record.msgNumber));
    // An empty type is stored as a zero byte and decodes as a text of one zero character, not as
    // an empty text.
    bytes[at(msgTypeFieldOffset)] = record.msgType.empty() ? '\0' : record.msgType[0];
    bytes[at(statusFieldOffset)] = static_cast<char>(record.statusByte & 0xFF);
    bytes.replace(at(sizeFieldOffset), at(sizeFieldWidth), encodeSize(record.msgSize));
    putCountedText(bytes, toAddrFieldOffset, toAddrArea, record.toAddr);
    putCountedText(bytes, atAddrFieldOffset, atAddrArea, record.atAddr);
    putCountedText(bytes, fromCallFieldOffset, fromCallArea, record.fromCall);
    putCountedText(bytes, subjectFieldOffset, subjectArea, record.subject);
    return bytes;
}

Text encodeSize(std::int32_t size) {
    return bytesOf(static_cast<std::uint32_t>(size), sizeFieldWidth);
}

float decodeMsgNumber(std::string_view numberField) {
    return static_cast<float>(numberAt(numberField, 0, msgNumberFieldWidth));
}

Text encodeMsgNumber(float msgNumber) {
    // The cast drops a fraction and needs a value within the unsigned 32-bit range; bytesOf then
    // keeps the low bytes, so 65537 is stored as 1.
    return bytesOf(static_cast<std::uint32_t>(msgNumber), msgNumberFieldWidth);
}

}  // namespace velkor
