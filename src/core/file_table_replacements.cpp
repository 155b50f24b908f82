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
    if (const FsResult code = fs_.writeAt(temp, 0, bytes.data(), bytes.size());
        code != FailureCode::none) {
        fs_.abandonReplace(temp);
        raise(code.code, std::string(path), code.detail);
    }
    return temp;
}

Failure FileTable::failureOf(const FsResult& result, const std::string& path) const {
    return Failure(result.code, path, result.detail);
}

// Every replacement flushed (together), then the renames in order, then each directory
// flushed once. A failure stops the batch where it happens: the replacements after it are
// removed, their files left as they are.
BatchPlacement FileTable::placeReplacements(std::span<PlacedFile> files) {
    std::optional<Failure> flushFailure;
    const std::size_t good = flushReplacements(files, flushFailure);
    BatchPlacement result = renameInOrder(files, good);
    if (!result.failure) {
        result.failure = flushFailure;
    }
    return result;
}

std::size_t FileTable::flushReplacements(std::span<PlacedFile> files,
                                         std::optional<Failure>& failure) {
    std::optional<Failure> none;
    return flushReplacements(files, failure, {}, none);
}

std::size_t FileTable::flushReplacements(std::span<PlacedFile> files,
                                         std::optional<Failure>& failure,
                                         std::span<FileHandle* const> alongside,
                                         std::optional<Failure>& alongsideFailure) {
    std::vector<FileHandle*> handles;
    for (PlacedFile& file : files) {
        handles.push_back(&file.temp);
    }
    handles.insert(handles.end(), alongside.begin(), alongside.end());
    std::vector<FsResult> codes(handles.size());
    fs_.flushReplacements(handles, codes);
    std::size_t good = 0;
    while (good < files.size() && codes[good] == FailureCode::none) {
        ++good;
    }
    if (good < files.size()) {
        failure = failureOf(codes[good], files[good].path);
    }
    for (std::size_t i = files.size(); i < handles.size() && !alongsideFailure; ++i) {
        if (codes[i] != FailureCode::none) {
            alongsideFailure = failureOf(codes[i], handles[i]->hostPath());
        }
    }
    return good;
}

std::optional<Failure> FileTable::describeReplacement(PlacedFile& file, std::string& target,
                                                      FileIdentity& identity) {
    if (const FsResult code = fs_.targetOf(file.temp, target); code != FailureCode::none) {
        return failureOf(code, file.path);
    }
    if (const FsResult code = fs_.identityOf(file.temp, identity); code != FailureCode::none) {
        return failureOf(code, file.path);
    }
    return std::nullopt;
}

// The replacements not renamed are removed.
BatchPlacement FileTable::renameInOrder(std::span<PlacedFile> files, std::size_t count) {
    BatchPlacement result;
    for (; result.placed < count; ++result.placed) {
        PlacedFile& file = files[result.placed];
        if (const FsResult code = fs_.commitReplace(file.temp, file.path);
            code != FailureCode::none) {
            result.failure = failureOf(code, file.path);
            break;
        }
    }
    for (std::size_t i = result.placed; i < files.size(); ++i) {
        fs_.abandonReplace(files[i].temp);
    }
    if (result.placed > 0) {
        if (const FsResult code = fs_.syncDirectories(); code != FailureCode::none) {
            result.failure = failureOf(code, files[0].path);
            result.directoriesFailed = true;
        }
    }
    return result;
}

}  // namespace velkor
