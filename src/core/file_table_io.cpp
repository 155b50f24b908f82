// The file table: reading and writing on its channels (lines, bytes, records, items).
#include <algorithm>
#include <utility>

#include "core/append_rule.hpp"
#include "core/failure.hpp"
#include "core/file_table.hpp"
#include "platform/files/read_fully.hpp"

namespace velkor {

namespace {

constexpr std::size_t readChunk = 4096;

}  // namespace

// The next byte of a line file without taking it, or -1 at the end of the file. An
// end-of-file mark is the end: nothing after it is ever read.
int FileTable::peekByte(Channel& ch) {
    if (ch.sawEndMark) {
        return -1;
    }
    if (ch.bufferStart >= ch.buffer.size()) {
        ch.buffer.resize(readChunk);
        std::size_t got = 0;
        check(fs_.readAt(ch.file, ch.position, ch.buffer.data(), readChunk, got), ch.path);
        ch.buffer.resize(got);
        ch.bufferStart = 0;
        if (got == 0) {
            return -1;
        }
        ch.sawLineFeed = ch.sawLineFeed || ch.buffer.find('\n') != std::string::npos;
        ch.sawReturn = ch.sawReturn || ch.buffer.find('\r') != std::string::npos;
    }
    const auto byte = static_cast<unsigned char>(ch.buffer[ch.bufferStart]);
    if (byte == endOfFileMark) {
        ch.sawEndMark = true;
        return -1;
    }
    return byte;
}

int FileTable::nextByte(Channel& ch) {
    const int byte = peekByte(ch);
    if (byte >= 0) {
        ++ch.bufferStart;
        ++ch.position;
    }
    return byte;
}

// A CR ends the line and takes a LF right after it along; a LF not ending such a pair
// belongs to the line, and so does a CR right after it. Bytes 0 are dropped, but still
// stand between the bytes around them, and count against the bytes a line may hold: a
// file of nothing but bytes 0 (or one sparse hole of terabytes) costs no more than one
// line's worth of reading.
Text FileTable::readLine(int channel) {
    Channel& ch = channelIn(channel, Mode::lines);
    if (peekByte(ch) < 0) {
        raise(FailureCode::inputPastEnd, ch.path);
    }
    Text line;
    int previous = -1;
    std::size_t taken = 0;
    for (int byte = nextByte(ch); byte >= 0; byte = nextByte(ch)) {
        if (byte == '\r' && previous != '\n') {
            if (peekByte(ch) == '\n') {
                nextByte(ch);
            }
            break;
        }
        previous = byte;
        if (++taken > static_cast<std::size_t>(maxTextLength)) {
            raise(FailureCode::badArgument, ch.path,
                  HostDetail{ch.file.hostPath(),
                             "a line longer than the 32,767 bytes a line may have"});
        }
        if (byte == 0) {
            continue;
        }
        if (line.size() >= static_cast<std::size_t>(maxTextLength)) {
            raise(FailureCode::badArgument, ch.path,
                  HostDetail{ch.file.hostPath(),
                             "a line longer than the 32,767 bytes a line may have"});
        }
        line.push_back(static_cast<char>(byte));
    }
    return line;
}

bool FileTable::atEndOfFile(int channel) {
    Channel& ch = slot(channel);
    if (ch.mode == Mode::write || ch.mode == Mode::replace || ch.mode == Mode::closed) {
        raise(FailureCode::badFileMode, ch.path);
    }
    if (ch.mode == Mode::lines) {
        return peekByte(ch) < 0;
    }
    std::uint64_t size = 0;
    check(fs_.length(ch.file, size), ch.path);
    if (ch.position >= size) {
        return true;
    }
    char byte = 0;
    std::size_t got = 0;
    check(fs_.readAt(ch.file, ch.position, &byte, 1, got), ch.path);
    return got == 0 || byte == endOfFileMark;
}

void FileTable::writeItems(int channel, std::initializer_list<std::string_view> items,
                           bool lineEnd) {
    Channel& ch = slot(channel);
    if (ch.mode != Mode::write && ch.mode != Mode::replace) {
        raise(FailureCode::badFileMode, ch.path);
    }
    std::string bytes;
    for (std::string_view item : items) {
        bytes.append(item);
    }
    if (lineEnd) {
        bytes.append("\r\n");
    }
    check(fs_.writeAt(ch.file, ch.position, bytes.data(), bytes.size()), ch.path);
    ch.position += bytes.size();
}

// Read from the start of the file, not from the channel's position, in one stretch.
Text FileTable::readWhole(int channel, std::int32_t length) {
    Channel& ch = slot(channel);
    if (ch.mode != Mode::lines && ch.mode != Mode::bytes) {
        raise(FailureCode::badFileMode, ch.path);
    }
    Text bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::size_t got = 0;
    check(readFully(fs_, ch.file, 0, bytes.data(), bytes.size(), got), ch.path);
    bytes.resize(got);
    return bytes;
}

std::int32_t FileTable::fileLength(int channel) {
    Channel& ch = slot(channel);
    if (ch.mode == Mode::closed) {
        raise(FailureCode::badFileNameOrNumber);
    }
    std::uint64_t size = 0;
    check(fs_.length(ch.file, size), ch.path);
    if (size > static_cast<std::uint64_t>(INT32_MAX)) {
        raise(FailureCode::overflow, ch.path);
    }
    return static_cast<std::int32_t>(size);
}

Text FileTable::readRecord(int channel, std::int32_t r) {
    Channel& ch = channelIn(channel, Mode::records);
    if (r < 1) {
        raise(FailureCode::badRecordNumber, ch.path);
    }
    const auto length = static_cast<std::size_t>(ch.recordLength);
    Text record(length, '\0');
    const std::uint64_t offset = static_cast<std::uint64_t>(r - 1) * length;
    std::size_t got = 0;
    check(readFully(fs_, ch.file, offset, record.data(), length, got), ch.path);
    return record;
}

void FileTable::noteLineEnds(const Channel& ch) {
    if (&ch == &channels_[0] && ch.mode == Mode::lines && ch.sawLineFeed && !ch.sawReturn) {
        unixLineEnds_ = ch.path;
    }
}

std::string FileTable::takeUnixLineEndsNote() {
    noteLineEnds(channels_[0]);  // a file still open, as a malformed configuration is
    return std::exchange(unixLineEnds_, {});
}

}  // namespace velkor
