#include "strip/batch_files.hpp"

#include <algorithm>

namespace velkor {

BatchFiles::~BatchFiles() {
    for (NewFile& file : files_) {
        if (file.temp.isOpen()) {
            fs_->abandonReplace(file.temp);
        }
    }
}

std::optional<Failure> BatchFiles::add(std::string_view path, std::string_view bytes,
                                       FollowUpWrite size) {
    if (path.empty()) {
        return Failure(FailureCode::badFileNameOrNumber);
    }
    FileHandle temp;
    if (const FsResult code = fs_->beginReplace(path, temp); code != FailureCode::none) {
        return Failure(code, path);
    }
    if (const FsResult code = fs_->writeAt(temp, 0, bytes.data(), bytes.size());
        code != FailureCode::none) {
        fs_->abandonReplace(temp);
        return Failure(code, path);
    }
    files_.push_back(NewFile{std::move(temp), std::string(path), std::move(size)});
    return std::nullopt;
}

std::optional<Failure> BatchFiles::describe(std::size_t i, std::string& target,
                                            FileIdentity& identity) {
    NewFile& file = files_[i];
    if (const FsResult code = fs_->targetOf(file.temp, target); code != FailureCode::none) {
        return Failure(code, file.path);
    }
    if (const FsResult code = fs_->identityOf(file.temp, identity); code != FailureCode::none) {
        return Failure(code, file.path);
    }
    return std::nullopt;
}

std::size_t BatchFiles::flushTogether(std::span<FileHandle* const> alongside,
                                      std::optional<Failure>& failure,
                                      std::optional<Failure>& alongsideFailure) {
    std::vector<FileHandle*> handles;
    for (NewFile& file : files_) {
        handles.push_back(&file.temp);
    }
    handles.insert(handles.end(), alongside.begin(), alongside.end());
    std::vector<FsResult> codes(handles.size());
    fs_->flushReplacements(handles, codes);
    std::size_t good = 0;
    while (good < files_.size() && codes[good] == FailureCode::none) {
        ++good;
    }
    if (good < files_.size()) {
        failure = Failure(codes[good], files_[good].path);
    }
    for (std::size_t i = files_.size(); i < handles.size() && !alongsideFailure; ++i) {
        if (codes[i] != FailureCode::none) {
            alongsideFailure = Failure(codes[i], handles[i]->hostPath());
        }
    }
    return good;
}

BatchPlacement BatchFiles::renameInOrder(std::size_t count) {
    BatchPlacement result;
    bool leftOne = false;
    for (; result.placed < count && !leftOne; ++result.placed) {
        NewFile& file = files_[result.placed];
        if (const FsResult code = fs_->placeReplacement(file.temp, file.path, file.placement);
            code != FailureCode::none) {
            result.failure = Failure(code, file.path);
            break;
        }
        leftOne = leftOut(result.placed);
    }
    for (std::size_t i = leftOne ? count : result.placed; i < files_.size(); ++i) {
        fs_->abandonReplace(files_[i].temp);
    }
    if (result.placed > 0) {
        if (const FsResult code = fs_->syncDirectories(); code != FailureCode::none) {
            result.failure = Failure(code, files_[0].path);
            result.directoriesFailed = true;
        }
    }
    return result;
}

BatchFiles BatchFiles::takeOut(std::size_t first, std::size_t end) {
    BatchFiles rest(*fs_);
    end = std::min(end, files_.size());
    for (std::size_t i = first; i < end; ++i) {
        rest.files_.push_back(std::move(files_[i]));
    }
    return rest;
}

std::optional<Failure> BatchFiles::writeSizes(std::size_t count, std::size_t& done) {
    done = 0;
    if (count == 0) {
        return std::nullopt;
    }
    const std::string& path = files_[0].size.dosPath;
    FileHandle index;
    if (const FsResult code = fs_->open(path, OpenMode::readWriteCreate, index);
        code != FailureCode::none) {
        return Failure(code, path);
    }
    for (; done < count; ++done) {
        const FollowUpWrite& write = files_[done].size;
        if (leftOut(done)) {
            continue;
        }
        if (const FsResult code =
                fs_->writeAt(index, write.offset, write.bytes.data(), write.bytes.size());
            code != FailureCode::none) {
            (void)fs_->close(index);
            return Failure(code, path);
        }
    }
    if (const FsResult code = fs_->close(index); code != FailureCode::none) {
        return Failure(code, path);
    }
    return std::nullopt;
}

}  // namespace velkor
