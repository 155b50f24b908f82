#include "platform/files/dry_run_file_system.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/files/host_files.hpp"
#include "platform/files/name_rule.hpp"
#include "platform/files/read_fully.hpp"

namespace velkor {

namespace {

namespace fs = std::filesystem;

// The directory part as the one absolute path that names it (the same directory reached
// from the current directory, through a drive letter or a symbolic link gives one key).
std::string keyFor(const std::string& hostPath) {
    const fs::path path(hostPath);
    std::error_code error;
    fs::path dir =
        fs::canonical(fs::absolute(path.parent_path().empty() ? "." : path.parent_path()), error);
    if (error) {
        dir = fs::absolute(path.parent_path(), error).lexically_normal();
    }
    return (dir / nameKey(path.filename().string())).string();
}

}  // namespace

FsResult DryRunFileSystem::keyOf(std::string_view dosPath, std::string& key) {
    std::string hostPath;
    if (const FsResult code = disk_.hostPath(dosPath, hostPath); code != FailureCode::none) {
        return code;
    }
    key = keyFor(hostPath);
    return FailureCode::none;
}

void DryRunFileSystem::bindToMemory(const std::string& key, FileHandle& file) {
    file.reset(std::make_unique<PreviewFile>(key));
}

// The file on the disk behind an open handle of the preview (closed when the file is read
// from memory, or when the handle is not one of the preview's).
FileHandle& DryRunFileSystem::diskHandleOf(FileHandle& file) {
    PreviewFile* own = file.as<PreviewFile>();
    return own != nullptr ? own->disk : noFile_;
}

DryRunFileSystem::MemoryFile* DryRunFileSystem::inMemory(const FileHandle& file) {
    const auto found = files_.find(file.hostPath());
    return found == files_.end() ? nullptr : &found->second;
}

FsResult DryRunFileSystem::open(std::string_view dosPath, OpenMode mode, FileHandle& file) {
    file.reset();
    std::string key;
    if (const FsResult code = keyOf(dosPath, key); code != FailureCode::none) {
        return code;
    }
    const auto found = files_.find(key);
    if (found != files_.end()) {
        return openInMemory(key, mode, found->second, file);
    }
    return openOnDisk(dosPath, mode, key, file);
}

FsResult DryRunFileSystem::openInMemory(const std::string& key, OpenMode mode, MemoryFile& memory,
                                        FileHandle& file) {
    if (!memory.present) {
        if ((mode == OpenMode::readExisting || mode == OpenMode::readWrite)) {
            return FailureCode::fileNotFound;
        }
        memory.present = true;
        memory.bytes.clear();
    } else if (mode == OpenMode::writeTruncate) {
        memory.bytes.clear();
    }
    bindToMemory(key, file);
    return FailureCode::none;
}

// The file on the disk is only ever opened for reading. A missing one that the mode
// would create, and one that the mode would empty, begin as an empty file in memory.
FsResult DryRunFileSystem::openOnDisk(std::string_view dosPath, OpenMode mode,
                                      const std::string& key, FileHandle& file) {
    FileHandle onDisk;
    const FsResult code = disk_.open(dosPath, OpenMode::readExisting, onDisk);
    if (code == FailureCode::fileNotFound && mode != OpenMode::readExisting &&
        mode != OpenMode::readWrite) {
        files_[key] = MemoryFile{baseNameOf(key), {}, true};
        bindToMemory(key, file);
        return FailureCode::none;
    }
    if (code != FailureCode::none) {
        return code;
    }
    if (mode == OpenMode::writeTruncate) {
        files_[key] = MemoryFile{baseNameOf(onDisk.hostPath()), {}, true};
        (void)disk_.close(onDisk);
        bindToMemory(key, file);
        return FailureCode::none;
    }
    bindToMemory(key, file);
    diskHandleOf(file) = std::move(onDisk);
    return FailureCode::none;
}

FsResult DryRunFileSystem::checkTrusted(FileHandle& file) {
    if (!file.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    const MemoryFile* memory = inMemory(file);
    return memory == nullptr || !memory->present ? disk_.checkTrusted(diskHandleOf(file))
                                                 : FsResult(FailureCode::none);
}

FsResult DryRunFileSystem::readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                  std::size_t size, std::size_t& got) {
    got = 0;
    if (!file.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    const MemoryFile* memory = inMemory(file);
    if (memory == nullptr || !memory->present) {
        return disk_.readAt(diskHandleOf(file), offset, buffer, size, got);
    }
    if (offset < memory->bytes.size()) {
        got = std::min<std::size_t>(size, memory->bytes.size() - offset);
        std::copy_n(memory->bytes.data() + offset, got, buffer);
    }
    return FailureCode::none;
}

// The first write to a file still read from the disk takes its whole content into memory.
FsResult DryRunFileSystem::copyIntoMemory(FileHandle& file, MemoryFile& memory) {
    char buffer[65536];
    for (std::size_t got = sizeof buffer; got == sizeof buffer;) {
        if (const FsResult code = readFully(disk_, diskHandleOf(file), memory.bytes.size(), buffer,
                                            sizeof buffer, got);
            code != FailureCode::none) {
            return code;
        }
        memory.bytes.append(buffer, got);
    }
    return FailureCode::none;
}

FsResult DryRunFileSystem::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                   std::size_t size) {
    if (!file.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    MemoryFile* memory = nullptr;
    if (const FsResult code = memoryOf(file, memory); code != FailureCode::none) {
        return code;
    }
    if (!memory->present) {
        return FailureCode::none;  // written to a file the run has deleted meanwhile: seen by
                                   // nobody
    }
    if (memory->bytes.size() < offset + size) {
        memory->bytes.resize(offset + size, '\0');
    }
    std::copy_n(data, size, memory->bytes.data() + offset);
    return FailureCode::none;
}

FsResult DryRunFileSystem::memoryOf(FileHandle& file, MemoryFile*& memory) {
    memory = inMemory(file);
    if (memory == nullptr) {
        MemoryFile copy{baseNameOf(file.hostPath()), {}, true};
        if (const FsResult code = copyIntoMemory(file, copy); code != FailureCode::none) {
            return code;
        }
        memory = &(files_[file.hostPath()] = std::move(copy));
    }
    return FailureCode::none;
}

FsResult DryRunFileSystem::truncate(FileHandle& file, std::uint64_t size) {
    if (!file.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    MemoryFile* memory = nullptr;
    if (const FsResult code = memoryOf(file, memory); code != FailureCode::none) {
        return code;
    }
    if (memory->present) {
        memory->bytes.resize(static_cast<std::size_t>(size), '\0');
    }
    return FailureCode::none;
}

// The key of the target, before the replacement's own number.
FsResult DryRunFileSystem::targetOf(FileHandle& temp, std::string& hostPath) {
    if (!temp.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    hostPath = temp.hostPath().substr(0, temp.hostPath().rfind('\n'));
    return FailureCode::none;
}

FsResult DryRunFileSystem::length(FileHandle& file, std::uint64_t& size) {
    if (!file.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    const MemoryFile* memory = inMemory(file);
    if (memory == nullptr || !memory->present) {
        return disk_.length(diskHandleOf(file), size);
    }
    size = memory->bytes.size();
    return FailureCode::none;
}

FsResult DryRunFileSystem::close(FileHandle& file) {
    FsResult code;
    if (file.isOpen()) {
        code = disk_.close(diskHandleOf(file));
    }
    file.reset();
    return code;
}

FsResult DryRunFileSystem::remove(std::string_view dosPath) {
    std::string key;
    if (const FsResult code = keyOf(dosPath, key); code != FailureCode::none) {
        return code;
    }
    const auto found = files_.find(key);
    if (found != files_.end()) {
        if (!found->second.present) {
            return FailureCode::fileNotFound;
        }
        found->second = MemoryFile{found->second.name, {}, false};
        return FailureCode::none;
    }
    const std::string name = disk_.plainFileName(dosPath);
    if (name.empty()) {
        return FailureCode::fileNotFound;
    }
    files_[key] = MemoryFile{name, {}, false};
    return FailureCode::none;
}

std::string DryRunFileSystem::plainFileName(std::string_view dosPath) {
    std::string key;
    if (keyOf(dosPath, key) != FailureCode::none) {
        return {};
    }
    const auto found = files_.find(key);
    if (found == files_.end()) {
        return disk_.plainFileName(dosPath);
    }
    return found->second.present ? found->second.name : std::string();
}

FsResult DryRunFileSystem::beginReplace(std::string_view dosPath, FileHandle& temp) {
    temp.reset();
    std::string key;
    if (const FsResult code = keyOf(dosPath, key); code != FailureCode::none) {
        return code;
    }
    // Not a name of the disk: a replacement lives in memory only, under its own key.
    const std::string tempKey = key + "\n" + std::to_string(++replacements_);
    files_[tempKey] = MemoryFile{{}, {}, true};
    bindToMemory(tempKey, temp);
    return FailureCode::none;
}

// The preview puts every replacement in place: what the disk holds then is not its to
// change.
FsResult DryRunFileSystem::placeReplacement(FileHandle& temp, std::string_view dosPath,
                                            Placement& placement) {
    placement = Placement::placed;
    if (!temp.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    std::string key;
    FsResult code = keyOf(dosPath, key);
    if (code == FailureCode::none) {
        const std::string name = plainFileName(dosPath);
        MemoryFile& replaced = files_[key];
        replaced = MemoryFile{name.empty() ? baseNameOf(key) : name,
                              std::move(files_[temp.hostPath()].bytes), true};
    }
    abandonReplace(temp);
    return code;
}

void DryRunFileSystem::abandonReplace(FileHandle& temp) {
    files_.erase(temp.hostPath());
    temp.reset();
}

}  // namespace velkor
