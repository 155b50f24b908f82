#include "core/files_by_path.hpp"

namespace velkor {

Text fileExists(FileSystem& fs, std::string_view path) {
    if (path.empty()) {
        return {};
    }
    return fs.plainFileName(path);
}

void deleteFile(FileSystem& fs, std::string_view path) {
    if (path.empty()) {
        raise(FailureCode::badFileNameOrNumber);
    }
    if (const FsResult removed = fs.remove(path); !removed.ok()) {
        throw Failure(removed, path);
    }
}

void flushFile(FileSystem& fs, std::string_view path) {
    if (auto failure = flushFileIfThere(fs, path)) {
        throw *failure;
    }
}

std::optional<Failure> flushFileIfThere(FileSystem& fs, std::string_view path) {
    FileHandle file;
    bool found = false;
    FsResult code = fs.openPlainFileIfThere(path, file, found);
    if (code == FailureCode::none && found) {
        code = fs.flush(file);
        const FsResult closed = fs.close(file);
        code = code != FailureCode::none ? code : closed;
    }
    if (code != FailureCode::none) {
        return Failure(code, path);
    }
    return std::nullopt;
}

}  // namespace velkor
