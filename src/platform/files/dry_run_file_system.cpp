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
    // Only the directory is resolved through symbolic links; the last name is not followed here.
    // canonical needs a directory that exists, so on an error the absolute path is tidied as text
    // instead.
    fs::path dir =
        fs::canonical(fs::absolute(path.parent_path().empty() ? "." : path.parent_path()), error);
    if (error) {
        dir = fs::absolute(path.parent_path(), error).lexically_normal();
    }
    return (dir / nameKey(path.filename().string())).string();
}

}  // namespace

DryRunFileSystem::DryRunFileSystem(FileSystem& disk, const std::vector<std::string>& lengthOnly)
    : disk_(disk) {
    for (const std::string& name : lengthOnly) {
        lengthOnly_.push_back(nameKey(name));
    }
}

bool DryRunFileSystem::isLengthOnly(const std::string& key) const {
    const std::string name = baseNameOf(key);
    return std::find(lengthOnly_.begin(), lengthOnly_.end(), name) != lengthOnly_.end();
}

// A file that begins in memory: empty, or of length 0 when only its length is kept.
DryRunFileSystem::MemoryFile DryRunFileSystem::newMemoryFile(const std::string& key,
                                                             std::string name) const {
    MemoryFile memory{std::move(name), {}, true};
    memory.lengthOnly = isLengthOnly(key);
    return memory;
}

FsResult DryRunFileSystem::readFromDisk(std::string_view dosPath, std::string& bytes) {
    FileHandle onDisk;
    if (const FsResult code = disk_.open(dosPath, OpenMode::readExisting, onDisk);
        code != FailureCode::none) {
        return code;
    }
    std::uint64_t size = 0;
    FsResult code = disk_.length(onDisk, size);
    if (code == FailureCode::none) {
        bytes.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        code = readFully(disk_, onDisk, 0, bytes.data(), bytes.size(), got);
        bytes.resize(got);
    }
    (void)disk_.close(onDisk);
    return code;
}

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

// Null means the run has not changed the file and the disk still answers for it. A deleted file
// gives its entry, so callers must test present as well. The pointer outlives insertions of other
// keys, as std::map does not move its elements.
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
    if (derived_.holds(key)) {
        return openDerived(dosPath, mode, key, file);
    }
    return openOnDisk(dosPath, mode, key, file);
}

// A file the preview replaced: its bytes are made from the file on the disk, and held by
// the handle while it is read; a mode that writes takes them into memory. When the file on
// the disk is no longer the one they were made from, the BBS has changed it since, and it
// is read as it now is.
FsResult DryRunFileSystem::openDerived(std::string_view dosPath, OpenMode mode,
                                       const std::string& key, FileHandle& file) {
    std::string old;
    std::optional<std::string> bytes;
    if (readFromDisk(dosPath, old) == FailureCode::none) {
        bytes = derived_.bytesOf(key, old);
    }
    if (!bytes) {
        derived_.forget(key);
        return openOnDisk(dosPath, mode, key, file);
    }
    if (mode == OpenMode::readExisting) {
        bindToMemory(key, file);
        file.as<PreviewFile>()->derived = std::move(bytes);
        return FailureCode::none;
    }
    derived_.forget(key);
    const std::string name = disk_.plainFileName(dosPath);
    MemoryFile& memory = files_[key] = MemoryFile{name.empty() ? baseNameOf(key) : name, {}, true};
    memory.bytes = std::move(*bytes);
    return openInMemory(key, mode, memory, file);
}

FsResult DryRunFileSystem::openInMemory(const std::string& key, OpenMode mode, MemoryFile& memory,
                                        FileHandle& file) {
    if (!memory.present) {
        if ((mode == OpenMode::readExisting || mode == OpenMode::readWrite)) {
            return FailureCode::fileNotFound;
        }
        memory.present = true;
        memory.bytes.clear();
        memory.length = 0;
    } else if (mode == OpenMode::writeTruncate) {
        memory.bytes.clear();
        memory.length = 0;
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
        files_[key] = newMemoryFile(key, baseNameOf(key));
        bindToMemory(key, file);
        return FailureCode::none;
    }
    if (code != FailureCode::none) {
        return code;
    }
    if (mode == OpenMode::writeTruncate) {
        overlays_.erase(key);
        files_[key] = newMemoryFile(key, baseNameOf(onDisk.hostPath()));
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
    if (const PreviewFile* own = file.as<PreviewFile>(); own != nullptr && own->derived) {
        if (offset < own->derived->size()) {
            got = std::min<std::size_t>(size, own->derived->size() - offset);
            std::copy_n(own->derived->data() + offset, got, buffer);
        }
        return FailureCode::none;
    }
    const MemoryFile* memory = inMemory(file);
    if (memory == nullptr || !memory->present) {
        const FsResult code = disk_.readAt(diskHandleOf(file), offset, buffer, size, got);
        const auto overlay = overlays_.find(file.hostPath());
        if (code == FailureCode::none && overlay != overlays_.end()) {
            overlay->second.layOver(offset, buffer, size, got);
        }
        return code;
    }
    if (memory->lengthOnly) {
        return readTail(*memory, offset, buffer, size, got);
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
    if (const auto overlay = overlays_.find(file.hostPath()); overlay != overlays_.end()) {
        std::size_t got = memory.bytes.size();
        memory.bytes.resize(std::max<std::size_t>(got, overlay->second.end()));
        overlay->second.layOver(0, memory.bytes.data(), memory.bytes.size(), got);
        overlays_.erase(overlay);
    }
    return FailureCode::none;
}

// Of a file whose length alone is kept: its last bytes on the disk.
FsResult DryRunFileSystem::tailIntoMemory(FileHandle& file, MemoryFile& memory) {
    if (const FsResult code = disk_.length(diskHandleOf(file), memory.length);
        code != FailureCode::none) {
        return code;
    }
    const std::uint64_t start = memory.length > tailKept ? memory.length - tailKept : 0;
    memory.bytes.resize(static_cast<std::size_t>(memory.length - start));
    std::size_t got = 0;
    const FsResult code =
        readFully(disk_, diskHandleOf(file), start, memory.bytes.data(), memory.bytes.size(), got);
    memory.bytes.resize(got);
    memory.length = start + got;
    return code;
}

FsResult DryRunFileSystem::readTail(const MemoryFile& memory, std::uint64_t offset, char* buffer,
                                    std::size_t size, std::size_t& got) {
    const std::uint64_t start = memory.length - memory.bytes.size();
    if (offset < start) {
        return FailureCode::deviceIoError;  // not kept: the run never reads so far back
    }
    if (offset < memory.length) {
        got = std::min<std::size_t>(size, static_cast<std::size_t>(memory.length - offset));
        std::copy_n(memory.bytes.data() + (offset - start), got, buffer);
    }
    return FailureCode::none;
}

FsResult DryRunFileSystem::writeTail(MemoryFile& memory, std::uint64_t offset, const char* data,
                                     std::size_t size) {
    const std::uint64_t start = memory.length - memory.bytes.size();
    if (offset < start) {
        return FailureCode::deviceIoError;
    }
    const std::uint64_t end = std::max<std::uint64_t>(memory.length, offset + size);
    memory.bytes.resize(static_cast<std::size_t>(end - start), '\0');
    std::copy_n(data, size, memory.bytes.data() + (offset - start));
    memory.length = end;
    if (memory.bytes.size() > tailKept) {
        memory.bytes.erase(0, memory.bytes.size() - tailKept);
    }
    return FailureCode::none;
}

void DryRunFileSystem::takeIntoMemory(FileHandle& file) {
    PreviewFile* own = file.as<PreviewFile>();
    if (own == nullptr || !own->derived) {
        return;
    }
    derived_.forget(file.hostPath());
    files_[file.hostPath()] =
        MemoryFile{baseNameOf(file.hostPath()), std::move(*own->derived), true};
    own->derived.reset();
}

FsResult DryRunFileSystem::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                   std::size_t size) {
    if (!file.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    takeIntoMemory(file);
    if (inMemory(file) == nullptr && !isLengthOnly(file.hostPath())) {
        overlays_[file.hostPath()].write(offset, data, size);
        return FailureCode::none;
    }
    MemoryFile* memory = nullptr;
    if (const FsResult code = memoryOf(file, memory); code != FailureCode::none) {
        return code;
    }
    if (!memory->present) {
        return FailureCode::none;  // written to a file the run has deleted meanwhile: seen by
                                   // nobody
    }
    if (memory->lengthOnly) {
        return writeTail(*memory, offset, data, size);
    }
    if (memory->bytes.size() < offset + size) {
        memory->bytes.resize(offset + size, '\0');
    }
    std::copy_n(data, size, memory->bytes.data() + offset);
    return FailureCode::none;
}

FsResult DryRunFileSystem::memoryOf(FileHandle& file, MemoryFile*& memory) {
    memory = inMemory(file);
    if (memory != nullptr) {
        return FailureCode::none;
    }
    MemoryFile copy = newMemoryFile(file.hostPath(), baseNameOf(file.hostPath()));
    const FsResult code = copy.lengthOnly ? tailIntoMemory(file, copy) : copyIntoMemory(file, copy);
    if (code != FailureCode::none) {
        return code;
    }
    memory = &(files_[file.hostPath()] = std::move(copy));
    return FailureCode::none;
}

FsResult DryRunFileSystem::truncate(FileHandle& file, std::uint64_t size) {
    if (!file.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    takeIntoMemory(file);
    MemoryFile* memory = nullptr;
    if (const FsResult code = memoryOf(file, memory); code != FailureCode::none) {
        return code;
    }
    if (memory->present && memory->lengthOnly) {
        const std::uint64_t start = memory->length - memory->bytes.size();
        memory->bytes.resize(size < start ? 0 : static_cast<std::size_t>(size - start), '\0');
        memory->length = size;
    } else if (memory->present) {
        memory->bytes.resize(static_cast<std::size_t>(size), '\0');
    }
    return FailureCode::none;
}

// The key of the target, before the replacement's own number.
FsResult DryRunFileSystem::targetOf(FileHandle& temp, std::string& hostPath) {
    if (!temp.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    // The key "/base/BODY\n3" gives "/base/BODY"; a key with no line feed comes back whole.
    hostPath = temp.hostPath().substr(0, temp.hostPath().rfind('\n'));
    return FailureCode::none;
}

FsResult DryRunFileSystem::length(FileHandle& file, std::uint64_t& size) {
    if (!file.isOpen()) {
        return FailureCode::badFileNameOrNumber;
    }
    if (const PreviewFile* own = file.as<PreviewFile>(); own != nullptr && own->derived) {
        size = own->derived->size();
        return FailureCode::none;
    }
    const MemoryFile* memory = inMemory(file);
    if (memory == nullptr || !memory->present) {
        const FsResult code = disk_.length(diskHandleOf(file), size);
        const auto overlay = overlays_.find(file.hostPath());
        if (code == FailureCode::none && overlay != overlays_.end()) {
            size = std::max(size, overlay->second.end());
        }
        return code;
    }
    size = memory->lengthOnly ? memory->length : memory->bytes.size();
    return FailureCode::none;
}

FsResult DryRunFileSystem::close(FileHandle& file) {
    FsResult code;
    if (file.isOpen()) {
        // The disk file is closed before the reset drops the handle that holds it. The bytes in
        // files_ stay, so the next open of this path finds them.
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
    const bool wasDerived = derived_.holds(key);
    derived_.forget(key);
    overlays_.erase(key);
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
        return wasDerived ? FailureCode::none : FailureCode::fileNotFound;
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
    // An entry in memory outranks the disk, so a file the run deleted has an empty name here even
    // while the disk has it.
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
    // The entry exists from the start, so writes to the replacement find it in memory and do not
    // try to copy from a disk file. The counter in the key keeps two replacements of one target
    // apart.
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
        std::string bytes = std::move(files_[temp.hostPath()].bytes);
        std::string old;
        overlays_.erase(key);
        if (readFromDisk(dosPath, old) == FailureCode::none && derived_.keep(key, bytes, old)) {
            files_.erase(key);
        } else {
            files_[key] = MemoryFile{name.empty() ? baseNameOf(key) : name, std::move(bytes), true};
        }
    }
    abandonReplace(temp);
    return code;
}

void DryRunFileSystem::abandonReplace(FileHandle& temp) {
    // Erased before the reset, because the key is read from the handle.
    files_.erase(temp.hostPath());
    temp.reset();
}

}  // namespace velkor
