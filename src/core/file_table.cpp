#include "core/file_table.hpp"

#include <algorithm>
#include <utility>

#include "core/failure.hpp"

namespace velkor {

namespace {

constexpr char endOfFileMark = 26;
constexpr std::size_t readChunk = 4096;
constexpr std::uint64_t appendSearchSpan = 128;

int slotIndex(int channel) {
    switch (channel) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 5:
            return 2;
        default:
            raise(FailureCode::badFileNameOrNumber);
    }
}

}  // namespace

void FileTable::check(FailureCode code, std::string_view path) {
    if (code != FailureCode::none) {
        raise(code, std::string(path), fs_.failureDetail());
    }
}

FileTable::FileTable(FileSystem& fs) : fs_(fs) {}

FileTable::~FileTable() {
    closeAllQuietly();
}

FileTable::Channel& FileTable::slot(int channel) {
    return channels_[static_cast<std::size_t>(slotIndex(channel))];
}

FileTable::Channel& FileTable::openSlot(int channel, std::string_view path) {
    Channel& ch = slot(channel);
    if (ch.mode != Mode::closed) {
        raise(FailureCode::fileAlreadyOpen, std::string(path));
    }
    if (path.empty()) {
        raise(FailureCode::badFileNameOrNumber);
    }
    ch = Channel{};
    ch.path = std::string(path);
    return ch;
}

FileTable::Channel& FileTable::channelIn(int channel, Mode mode) {
    Channel& ch = slot(channel);
    if (ch.mode != mode) {
        raise(FailureCode::badFileMode, ch.path);
    }
    return ch;
}

void FileTable::openFile(Channel& ch, std::string_view path, OpenMode mode) {
    check(fs_.open(path, mode, ch.file), path);
}

bool FileTable::isOpen(int channel) const {
    return channels_[static_cast<std::size_t>(slotIndex(channel))].mode != Mode::closed;
}

void FileTable::openForLines(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::readExisting);
    ch.mode = Mode::lines;
}

void FileTable::createAnew(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::writeTruncate);
    ch.mode = Mode::write;
}

void FileTable::createReplacing(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    check(fs_.beginReplace(path, ch.file), path);
    ch.mode = Mode::replace;
}

// A batch of one, and no write follows it.
void FileTable::commitChannel(int channel) {
    Channel& ch = channelIn(channel, Mode::replace);
    PlacedFile one{std::move(ch.file), ch.path, {}};
    ch = Channel{};
    const BatchPlacement placed = placeReplacements(std::span<PlacedFile>(&one, 1));
    if (placed.failure) {
        throw *placed.failure;
    }
}

FileHandle FileTable::writeReplacement(std::string_view path, std::string_view bytes) {
    if (path.empty()) {
        raise(FailureCode::badFileNameOrNumber);
    }
    FileHandle temp;
    check(fs_.beginReplace(path, temp), path);
    if (const FailureCode code = fs_.writeAt(temp, 0, bytes.data(), bytes.size());
        code != FailureCode::none) {
        const HostDetail detail = fs_.failureDetail();
        fs_.abandonReplace(temp);
        raise(code, std::string(path), detail);
    }
    return temp;
}

Failure FileTable::failureOf(FailureCode code, const std::string& path) const {
    return Failure(code, path, fs_.failureDetail());
}

// In the order that keeps every file whole and every size true after a crash at any
// moment: every replacement flushed (together), the follow-up writes journalled, the
// renames in order, then each directory flushed once. A failure stops the batch where it
// happens: the replacements after it are removed, their files left as they are.
BatchPlacement FileTable::placeReplacements(std::span<PlacedFile> files) {
    BatchPlacement result;
    std::vector<FileHandle*> temps;
    std::vector<FollowUpWrite> writes;
    for (PlacedFile& file : files) {
        temps.push_back(&file.temp);
        writes.push_back(file.followUp);
    }
    std::vector<FailureCode> codes(files.size(), FailureCode::none);
    fs_.flushReplacements(temps, codes);
    std::size_t good = 0;
    while (good < files.size() && codes[good] == FailureCode::none) {
        ++good;
    }
    if (good < files.size()) {
        result.failure = failureOf(codes[good], files[good].path);
    }
    const bool followed = std::any_of(writes.begin(), writes.begin() + static_cast<long>(good),
                                      [](const FollowUpWrite& w) { return !w.dosPath.empty(); });
    if (good > 0 && followed) {
        if (const FailureCode code =
                fs_.announceFollowUps(std::span(temps).first(good), std::span(writes).first(good));
            code != FailureCode::none) {
            result.failure = failureOf(code, files[0].path);
            good = 0;
        }
    }
    placeInOrder(files, good, result);
    for (std::size_t i = result.placed; i < files.size(); ++i) {
        fs_.abandonReplace(files[i].temp);
    }
    return result;
}

void FileTable::placeInOrder(std::span<PlacedFile> files, std::size_t good,
                             BatchPlacement& result) {
    for (; result.placed < good; ++result.placed) {
        PlacedFile& file = files[result.placed];
        if (const FailureCode code = fs_.commitReplace(file.temp, file.path);
            code != FailureCode::none) {
            result.failure = failureOf(code, file.path);
            break;
        }
    }
    if (result.placed > 0) {
        if (const FailureCode code = fs_.syncDirectories(); code != FailureCode::none) {
            result.failure = failureOf(code, files[0].path);
            result.directoriesFailed = true;
        }
    }
}

void FileTable::followUpsDone() {
    fs_.followUpsDone();
}

// The writing position is the first end-of-file mark in the last 128 bytes, so that a
// mark left by another program is written over; the bytes after it stay where they are.
void FileTable::openForAppend(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::readWriteCreate);
    ch.mode = Mode::write;
    std::uint64_t size = 0;
    check(fs_.length(ch.file, size), path);
    const std::uint64_t start = size > appendSearchSpan ? size - appendSearchSpan : 0;
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    std::size_t got = 0;
    if (!tail.empty()) {
        check(fs_.readAt(ch.file, start, tail.data(), tail.size(), got), path);
    }
    const auto mark = std::find(tail.begin(), tail.begin() + static_cast<long>(got), endOfFileMark);
    ch.position = mark == tail.begin() + static_cast<long>(got)
                      ? size
                      : start + static_cast<std::uint64_t>(mark - tail.begin());
}

void FileTable::openForBytes(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::readCreate);
    ch.mode = Mode::bytes;
}

void FileTable::openForRecords(int channel, std::string_view path, int recordLength) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::readWriteCreate);
    ch.mode = Mode::records;
    ch.recordLength = recordLength;
}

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
// stand between the bytes around them.
Text FileTable::readLine(int channel) {
    Channel& ch = channelIn(channel, Mode::lines);
    if (peekByte(ch) < 0) {
        raise(FailureCode::inputPastEnd, ch.path);
    }
    Text line;
    int previous = -1;
    for (int byte = nextByte(ch); byte >= 0; byte = nextByte(ch)) {
        if (byte == '\r' && previous != '\n') {
            if (peekByte(ch) == '\n') {
                nextByte(ch);
            }
            break;
        }
        previous = byte;
        if (byte == 0) {
            continue;
        }
        if (line.size() >= static_cast<std::size_t>(maxTextLength)) {
            raise(FailureCode::badArgument, ch.path);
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

Text FileTable::readBytes(int channel, int n) {
    Channel& ch = channelIn(channel, Mode::bytes);
    if (n < 0) {
        raise(FailureCode::badArgument, ch.path);
    }
    Text bytes(static_cast<std::size_t>(n), '\0');
    std::size_t total = 0;
    while (total < bytes.size()) {
        std::size_t got = 0;
        check(fs_.readAt(ch.file, ch.position, bytes.data() + total, bytes.size() - total, got),
              ch.path);
        if (got == 0) {
            break;
        }
        total += got;
        ch.position += got;
    }
    bytes.resize(total);
    return bytes;
}

void FileTable::appendEach(int channel, std::string_view path, const std::vector<Text>& texts) {
    const bool markFree = std::none_of(texts.begin(), texts.end(), [](const Text& text) {
        return text.find(endOfFileMark) != Text::npos;
    });
    openForAppend(channel, path);
    if (markFree && slot(channel).position == static_cast<std::uint64_t>(fileLength(channel))) {
        Text all;
        for (const Text& text : texts) {
            all += text;
        }
        writeItems(channel, {all}, false);
        closeAll();
        return;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            openForAppend(channel, path);
        }
        writeItems(channel, {texts[i]}, false);
        closeAll();
    }
}

Text FileTable::readWhole(int channel, std::int32_t length) {
    Channel& ch = slot(channel);
    if (ch.mode != Mode::lines && ch.mode != Mode::bytes) {
        raise(FailureCode::badFileMode, ch.path);
    }
    Text bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::size_t total = 0;
    while (total < bytes.size()) {
        std::size_t got = 0;
        check(fs_.readAt(ch.file, total, bytes.data() + total, bytes.size() - total, got), ch.path);
        if (got == 0) {
            break;
        }
        total += got;
    }
    bytes.resize(total);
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
    std::size_t total = 0;
    while (total < length) {
        std::size_t got = 0;
        check(fs_.readAt(ch.file, offset + total, record.data() + total, length - total, got),
              ch.path);
        if (got == 0) {
            break;
        }
        total += got;
    }
    return record;
}

void FileTable::writeRecord(int channel, std::int32_t r, std::string_view record) {
    writeRecordField(channel, r, 0, record);
}

void FileTable::writeRecordField(int channel, std::int32_t r, int offset, std::string_view bytes) {
    Channel& ch = channelIn(channel, Mode::records);
    if (r < 1) {
        raise(FailureCode::badRecordNumber, ch.path);
    }
    const std::uint64_t at =
        static_cast<std::uint64_t>(r - 1) * static_cast<std::uint64_t>(ch.recordLength) +
        static_cast<std::uint64_t>(offset);
    check(fs_.writeAt(ch.file, at, bytes.data(), bytes.size()), ch.path);
}

void FileTable::deleteFile(std::string_view path) {
    if (path.empty()) {
        raise(FailureCode::badFileNameOrNumber);
    }
    check(fs_.remove(path), path);
}

Text FileTable::fileExists(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    return fs_.plainFileName(path);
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

void FileTable::closeSlot(Channel& ch) {
    noteLineEnds(ch);
    if (ch.mode == Mode::replace) {
        fs_.abandonReplace(ch.file);
    } else if (ch.file.isOpen()) {
        (void)fs_.close(ch.file);
    }
    ch = Channel{};
}

void FileTable::closeChannel(int channel) {
    Channel& ch = slot(channel);
    if (ch.mode == Mode::replace) {
        closeSlot(ch);
        return;
    }
    if (ch.mode == Mode::closed) {
        return;
    }
    noteLineEnds(ch);
    const std::string path = ch.path;
    const FailureCode code = fs_.close(ch.file);
    ch = Channel{};
    check(code, path);
}

void FileTable::closeAll() {
    FailureCode firstCode = FailureCode::none;
    std::string firstPath;
    for (Channel& ch : channels_) {
        if (ch.mode == Mode::closed) {
            continue;
        }
        if (ch.mode == Mode::replace) {
            closeSlot(ch);
            continue;
        }
        noteLineEnds(ch);
        const std::string path = ch.path;
        const FailureCode code = fs_.close(ch.file);
        ch = Channel{};
        if (code != FailureCode::none && firstCode == FailureCode::none) {
            firstCode = code;
            firstPath = path;
        }
    }
    check(firstCode, firstPath);
}

void FileTable::closeAllQuietly() noexcept {
    for (Channel& ch : channels_) {
        if (ch.mode != Mode::closed) {
            closeSlot(ch);
        }
    }
}

}  // namespace velkor
