// The file table: a whole file replaced on a channel, in the order that keeps it whole
// after a crash.
#include <algorithm>
#include <utility>

#include "core/failure.hpp"
#include "core/file_table.hpp"

namespace velkor {

// The lines then go through writeItems, which accepts this mode as well as plain writing;
// commitChannel accepts no other.
void FileTable::createReplacing(int channel, std::string_view path) {
    Channel& ch = openSlot(channel, path);
    check(fs_.beginReplace(path, ch.file), path);
    ch.mode = Mode::replace;
}

// Flushed, renamed over its file, and the directory flushed: a file put in place alone.
Placement FileTable::commitChannel(int channel) {
    Channel& ch = channelIn(channel, Mode::replace);
    FileHandle temp = std::move(ch.file);
    const std::string path = ch.path;
    ch = Channel{};
    FileHandle* const one[] = {&temp};
    FsResult flushed;
    fs_.flushReplacements(one, std::span<FsResult>(&flushed, 1));
    if (flushed != FailureCode::none) {
        fs_.abandonReplace(temp);
        check(flushed, path);
    }
    Placement placement = Placement::placed;
    if (const FsResult code = fs_.placeReplacement(temp, path, placement);
        code != FailureCode::none) {
        fs_.abandonReplace(temp);
        check(code, path);
    }
    check(fs_.syncDirectories(), path);
    return placement;
}

std::optional<FileVersion> FileTable::replacedVersion(int channel) {
    Channel& ch = channelIn(channel, Mode::replace);
    std::optional<FileVersion> version;
    check(fs_.targetVersionOf(ch.file, version), ch.path);
    return version;
}

}  // namespace velkor
