#include "support/message_base.hpp"

namespace velkor::test {

std::string parmsText(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& [key, value] : lines) {
        text += key + "=" + value + "\r\n";
    }
    return text;
}

IndexRecord indexRecordOf(const Message& message) {
    IndexRecord record;
    // A float holds whole numbers up to 65,535 exactly, so no message number is rounded.
    record.msgNumber = static_cast<float>(message.number);
    record.msgType = std::string(1, message.type);
    record.statusByte = message.status;
    // A recordedSize lets a test make the index disagree with the body.
    record.msgSize = message.recordedSize.value_or(static_cast<int>(message.body.size()));
    record.toAddr = message.to;
    record.atAddr = message.at;
    record.fromCall = message.from;
    record.subject = message.subject;
    return record;
}

std::string indexFileBytes(const std::vector<Message>& messages) {
    std::string bytes(lengthOfRecords(1), '\0');
    for (const Message& message : messages) {
        bytes += encodeIndexRecord(indexRecordOf(message));
    }
    return bytes;
}

std::size_t lengthOfRecords(int n) {
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(indexRecordLength);
}

std::size_t startOfRecord(int recordNumber) {
    return static_cast<std::size_t>(indexRecordStart(recordNumber));
}

int recordHolding(std::uint64_t offset) {
    // Integer division puts the first and last byte of a record in the same one: offsets 0 to
    // length - 1 give 1, and offset length gives 2.
    return static_cast<int>(offset / lengthOfRecords(1)) + 1;
}

std::string recordBytes(std::string_view indexBytes, int recordNumber) {
    const std::size_t start = startOfRecord(recordNumber);
    std::string record(lengthOfRecords(1), '\0');
    // substr throws on a start past the end, so such a record stays all zeros; a record cut short
    // fills only its front.
    if (start < indexBytes.size()) {
        const std::string_view present = indexBytes.substr(start, record.size());
        record.replace(0, present.size(), present);
    }
    return record;
}

int recordOfMessage(std::string_view indexBytes, int number) {
    for (int r = 1; lengthOfRecords(r) <= indexBytes.size(); ++r) {
        if (decodeIndexRecord(recordBytes(indexBytes, r)).msgNumber == static_cast<float>(number)) {
            return r;
        }
    }
    return 0;
}

std::uint64_t sizeFieldStart(int recordNumber) {
    return indexRecordStart(recordNumber) + sizeFieldOffset;
}

std::uint64_t numberFieldStart(int recordNumber) {
    return indexRecordStart(recordNumber) + msgNumberFieldOffset;
}

std::string sizeFieldOf(std::string_view record) {
    return std::string(record.substr(sizeFieldOffset, sizeFieldWidth));
}

std::string allButSizeFieldOf(std::string_view record) {
    std::string rest(record);
    if (rest.size() > static_cast<std::size_t>(sizeFieldOffset)) {
        rest.erase(sizeFieldOffset, sizeFieldWidth);
    }
    return rest;
}

void putSizeField(std::string& indexBytes, int recordNumber, std::int32_t size) {
    // Replaces as many bytes as the encoded field has, so the index keeps its length and later
    // records stay where they are.
    const std::string field = encodeSize(size);
    indexBytes.replace(startOfRecord(recordNumber) + sizeFieldOffset, field.size(), field);
}

std::string bodyFileName(int number) {
    // The qualification is needed: inside this namespace the plain name finds the overload taking
    // an int, which accepts no string.
    return velkor::bodyFileName(std::to_string(number));
}

namespace {

// A template, so that any type with write and makeDir will do, with no common base class.
template <typename Files>
void writeBaseInto(Files& files, const std::vector<Message>& messages, std::string_view indexName,
                   std::string_view bodyDir) {
    files.write(indexName, indexFileBytes(messages));
    std::string prefix;
    if (!bodyDir.empty()) {
        files.makeDir(bodyDir);
        prefix = std::string(bodyDir) + "/";
    }
    for (const Message& message : messages) {
        if (message.writeBody) {
            files.write(prefix + bodyFileName(message.number), message.body);
        }
    }
}

}  // namespace

void writeMessageBase(const TempDir& dir, const std::vector<Message>& messages,
                      std::string_view indexName, std::string_view bodyDir) {
    writeBaseInto(dir, messages, indexName, bodyDir);
}

void writeMessageBase(MemoryFileSystem& files, const std::vector<Message>& messages,
                      std::string_view indexName, std::string_view bodyDir) {
    writeBaseInto(files, messages, indexName, bodyDir);
}

}  // namespace velkor::test
