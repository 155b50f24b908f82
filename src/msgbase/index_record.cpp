#include "msgbase/index_record.hpp"

#include <algorithm>
#include <cstddef>

namespace velkor {

namespace {

// Where each field of a record lies.
constexpr std::size_t numberOffset = msgNumberFieldOffset;
constexpr std::size_t typeOffset = 2;
constexpr std::size_t statusOffset = 3;
constexpr std::size_t toAddrOffset = 9;
constexpr std::size_t toAddrArea = 6;
constexpr std::size_t atAddrOffset = 16;
constexpr std::size_t atAddrArea = 10;
constexpr std::size_t fromCallOffset = 60;
constexpr std::size_t fromCallArea = 6;
constexpr std::size_t subjectOffset = 143;
constexpr std::size_t subjectArea = 128;
constexpr std::size_t recordLength = 272;

unsigned byteAt(std::string_view record, std::size_t offset) {
    return static_cast<unsigned char>(record[offset]);
}

// A counted text: the length byte at offset, the characters after it; a length beyond
// the area gives the whole area.
Text countedText(std::string_view record, std::size_t offset, std::size_t area) {
    const std::size_t length = std::min<std::size_t>(byteAt(record, offset), area);
    return Text(record.substr(offset + 1, length));
}

void putCountedText(Text& record, std::size_t offset, std::size_t area, std::string_view text) {
    record[offset] = static_cast<char>(std::min<std::size_t>(text.size(), 255));
    const std::string_view shown = text.substr(0, std::min(text.size(), area));
    record.replace(offset + 1, shown.size(), shown);
}

// The record as 272 bytes: a short buffer is taken as zero-filled.
Text wholeRecord(std::string_view record) {
    Text bytes(record.substr(0, std::min(record.size(), recordLength)));
    bytes.resize(recordLength, '\0');
    return bytes;
}

}  // namespace

IndexRecord decodeIndexRecord(std::string_view buffer) {
    const Text record = wholeRecord(buffer);
    IndexRecord decoded;
    decoded.msgNumber =
        static_cast<float>(byteAt(record, numberOffset) | byteAt(record, numberOffset + 1) << 8);
    decoded.msgType = Text(1, record[typeOffset]);
    decoded.statusByte = static_cast<int>(byteAt(record, statusOffset));
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        size |= std::uint32_t{byteAt(record, sizeFieldOffset + i)} << (8 * i);
    }
    decoded.msgSize = static_cast<std::int32_t>(size);
    decoded.toAddr = countedText(record, toAddrOffset, toAddrArea);
    decoded.atAddr = countedText(record, atAddrOffset, atAddrArea);
    decoded.fromCall = countedText(record, fromCallOffset, fromCallArea);
    return decoded;
}

Text decodeIndexSubject(std::string_view buffer) {
    return countedText(wholeRecord(buffer), subjectOffset, subjectArea);
}

Text encodeIndexRecord(const IndexRecord& record) {
    Text bytes(recordLength, '\0');
    bytes.replace(numberOffset, 2, encodeMsgNumber(record.msgNumber));
    bytes[typeOffset] = record.msgType.empty() ? '\0' : record.msgType[0];
    bytes[statusOffset] = static_cast<char>(record.statusByte & 0xFF);
    bytes.replace(sizeFieldOffset, 4, encodeSize(record.msgSize));
    putCountedText(bytes, toAddrOffset, toAddrArea, record.toAddr);
    putCountedText(bytes, atAddrOffset, atAddrArea, record.atAddr);
    putCountedText(bytes, fromCallOffset, fromCallArea, record.fromCall);
    putCountedText(bytes, subjectOffset, subjectArea, record.subject);
    return bytes;
}

Text encodeSize(std::int32_t size) {
    const auto bits = static_cast<std::uint32_t>(size);
    Text bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    return bytes;
}

Text encodeMsgNumber(float msgNumber) {
    const auto number = static_cast<std::uint32_t>(msgNumber);
    return Text{static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF)};
}

}  // namespace velkor
