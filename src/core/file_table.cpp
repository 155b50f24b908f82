// The file table: its channels, opened and closed.
#include "core/file_table.hpp"

#include <algorithm>
#include <utility>

#include "core/failure.hpp"

namespace velkor {

namespace {

// Channels 1, 2 and 5 map to slots 0, 1 and 2; another number raises here, before it can index
// channels_.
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

void FileTable::check(const FsResult& result, std::string_view path) {
    if (!result.ok()) {
        throw Failure(result, path);
    }
}

FileTable::FileTable(FileSystem& fs) : fs_(fs) {}

// A destructor must not throw, so close failures are dropped here; a caller that needs them calls
// closeAll first.
FileTable::~FileTable() {
    closeAllQuietly();
}

FileTable::Channel& FileTable::slot(int channel) {
    return channels_[static_cast<std::size_t>(slotIndex(channel))];
}

// Prepares a closed channel but leaves its mode closed; the caller sets the mode after the file
// has opened. A failed open thus leaves the channel free, and the next openSlot clears the
// leftover path.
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

// A channel that is closed, or open in another mode than the one asked for, raises badFileMode
// before its file is touched.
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

FileVersion FileTable::versionOf(int channel) {
    Channel& ch = slot(channel);
    if (ch.mode == Mode::closed) {
        raise(FailureCode::badFileNameOrNumber, ch.path);
    }
    FileVersion version;
    check(fs_.versionOf(ch.file, version), ch.path);
    return version;
}

bool FileTable::isOpen(int channel) const {
    return channels_[static_cast<std::size_t>(slotIndex(channel))].mode != Mode::closed;
}

void FileTable::openForLines(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::readExisting);
    if (const FsResult code = fs_.checkTrusted(ch.file); code != FailureCode::none) {
        (void)fs_.close(ch.file);
        ch = Channel{};
        check(code, path);
    }
    ch.mode = Mode::lines;
}

void FileTable::openBodyForLines(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::readExisting);
    ch.mode = Mode::lines;
}

bool FileTable::openForLinesIfThere(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    bool found = false;
    check(fs_.openPlainFileIfThere(path, ch.file, found), path);
    if (!found) {
        // A missing file is an ordinary answer, so the slot is cleared and nothing is raised;
        // other failures were raised by the check above.
        ch = Channel{};
        return false;
    }
    ch.mode = Mode::lines;
    return true;
}

void FileTable::createAnew(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::writeTruncate);
    ch.mode = Mode::write;
}

void FileTable::openForBytes(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::readCreate);
    ch.mode = Mode::bytes;
}

// A file of records (the message index) is never made: one that is not there is named
// wrongly, and an empty one made in its place would pass for an index with nothing in it.
void FileTable::openForRecords(int channel, std::string_view path, int recordLength) {
    Channel& ch = openSlot(channel, path);
    openFile(ch, path, OpenMode::readWrite);
    ch.mode = Mode::records;
    ch.recordLength = recordLength;
}

std::optional<Failure> FileTable::openForWrites(int channel, std::string_view path, OpenMode mode) {
    Channel& ch = slot(channel);
    if (ch.mode != Mode::closed) {
        return Failure(FailureCode::fileAlreadyOpen, std::string(path));
    }
    ch = Channel{};
    ch.path = std::string(path);
    if (const FsResult code = fs_.open(path, mode, ch.file); code != FailureCode::none) {
        ch = Channel{};
        return Failure(code, path);
    }
    ch.mode = Mode::write;
    return std::nullopt;
}

std::optional<Failure> FileTable::flushChannel(int channel) {
    Channel& ch = slot(channel);
    if (const FsResult code = fs_.flush(ch.file); code != FailureCode::none) {
        return Failure(code, ch.path);
    }
    return std::nullopt;
}

// Drops the result of the close. A replacement is abandoned instead, so unfinished content does
// not take the old file's place.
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
    // The path is copied and the slot reset before the check, because the reset clears ch.path and
    // a raised failure must still leave the channel closed.
    const std::string path = ch.path;
    const FsResult code = fs_.close(ch.file);
    ch = Channel{};
    check(code, path);
}

// Goes on to the remaining channels after a failure and raises the first one at the end: if
// channels 1 and 5 both fail, the code and path of channel 1 are raised. Replacements are
// abandoned without a report.
void FileTable::closeAll() {
    FsResult firstCode;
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
        const FsResult code = fs_.close(ch.file);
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
