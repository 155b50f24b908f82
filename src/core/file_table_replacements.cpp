// The file table: whole files replaced, one on a channel or a batch put in place
// together, in the order that keeps every file whole after a crash.
#include <algorithm>
#include <utility>

#include "core/failure.hpp"
#include "core/file_table.hpp"

namespace velkor {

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

}  // namespace velkor
