/*
 * Sends each operation either to the disk, for reading only, or to files_, the files the run has
 * changed. Opening stores the file's key as the handle's host path, and reads, writes and length
 * look that key up again, so handles on one file share its content. A key that is not in files_
 * means the disk still speaks for the file; an entry that is not present hides the disk's file. A
 * file enters files_ when it is created, emptied, first written, removed or replaced, and closing
 * it does not take it out.
 */
#include "platform/dry_run_file_system.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/posix_errors.hpp"

namespace velkor {

namespace {

namespace fs = std::filesystem;

constexpr int fileNotFound = 53;
// Also the result for a handle that is not open.
constexpr int emptyName = 52;

std::string upperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory part as the one absolute path that names it (the same directory reached
// from the current directory, through a drive letter or a symbolic link gives one key).
std::string keyFor(const std::string& hostPath) {
    const fs::path path(hostPath);
    std::error_code error;
    fs::path dir =
        fs::canonical(fs::absolute(path.parent_path().empty() ? "." : path.parent_path()), error);
    // canonical needs a directory that exists; otherwise the path is only made absolute and tidied
    // as text, with links left unresolved.
    if (error) {
        dir = fs::absolute(path.parent_path(), error).lexically_normal();
    }
    // Only the last part is folded. From /srv/base, with no links on the way, msgs/Read.me becomes
    // /srv/base/msgs/READ.ME.
    return (dir / upperCased(path.filename().string())).string();
}

}  // namespace

int DryRunFileSystem::keyOf(std::string_view dosPath, std::string& key) {
    std::string hostPath;
    if (const int code = disk_.hostPath(dosPath, hostPath); code != 0) {
        return code;
    }
    key = keyFor(hostPath);
    return 0;
}

int DryRunFileSystem::memoryHandle(const std::string& key, FileHandle& file) {
    // The descriptor only makes the handle count as open; the content is found through the key.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failureCodeForErrno(errno);
    }
    file.reset(fd);
    file.setHostPath(key);
    return 0;
}

DryRunFileSystem::MemoryFile* DryRunFileSystem::inMemory(const FileHandle& file) {
    const auto found = files_.find(file.hostPath());
    return found == files_.end() ? nullptr : &found->second;
}

int DryRunFileSystem::open(std::string_view dosPath, OpenMode mode, FileHandle& file) {
    // Cleared first, so that a failed open leaves neither an old descriptor nor an old key in the
    // handle.
    file.reset();
    file.setHostPath({});
    std::string key;
    if (const int code = keyOf(dosPath, key); code != 0) {
        return code;
    }
    const auto found = files_.find(key);
    if (found != files_.end()) {
        return openInMemory(key, mode, found->second, file);
    }
    return openOnDisk(dosPath, mode, key, file);
}

int DryRunFileSystem::openInMemory(const std::string& key, OpenMode mode, MemoryFile& memory,
                                   FileHandle& file) {
    // A deleted file is missing for readExisting and comes back empty for the other modes. One
    // that is present loses its content only to writeTruncate.
    if (!memory.present) {
        if (mode == OpenMode::readExisting) {
            return fileNotFound;
        }
        memory.present = true;
        memory.bytes.clear();
    } else if (mode == OpenMode::writeTruncate) {
        memory.bytes.clear();
    }
    return memoryHandle(key, file);
}

// The file on the disk is only ever opened for reading. A missing one that the mode
// would create, and one that the mode would empty, begin as an empty file in memory.
int DryRunFileSystem::openOnDisk(std::string_view dosPath, OpenMode mode, const std::string& key,
                                 FileHandle& file) {
    const int code = disk_.open(dosPath, OpenMode::readExisting, file);
    if (code == fileNotFound && mode != OpenMode::readExisting) {
        files_[key] = MemoryFile{baseNameOf(key), {}, true};
        return memoryHandle(key, file);
    }
    if (code != 0) {
        return code;
    }
    if (mode == OpenMode::writeTruncate) {
        // The handle's path still ends in the name as opened on the disk, so the name is taken
        // before memoryHandle puts the upper-case key there.
        files_[key] = MemoryFile{baseNameOf(file.hostPath()), {}, true};
        (void)disk_.close(file);
        return memoryHandle(key, file);
    }
    // With the key in place, this handle finds the memory copy as soon as a write through any
    // handle makes one.
    file.setHostPath(key);
    return 0;
}

int DryRunFileSystem::readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                             std::size_t& got) {
    const MemoryFile* memory = inMemory(file);
    // A file deleted while open falls back to the handle's own descriptor, either the disk file's
    // or the one on /dev/null.
    if (memory == nullptr || !memory->present) {
        return disk_.readAt(file, offset, buffer, size, got);
    }
    got = 0;
    if (!file.isOpen()) {
        return emptyName;
    }
    // Reading at or past the end is no error and gives got = 0; the test also keeps the
    // subtraction from wrapping. With 10 bytes, asking for 4 at offset 8 gives 2.
    if (offset < memory->bytes.size()) {
        got = std::min<std::size_t>(size, memory->bytes.size() - offset);
        std::copy_n(memory->bytes.data() + offset, got, buffer);
    }
    return 0;
}

// The first write to a file still read from the disk takes its whole content into memory.
int DryRunFileSystem::copyIntoMemory(FileHandle& file, MemoryFile& memory) {
    char buffer[65536];
    std::uint64_t offset = 0;
    while (true) {
        std::size_t got = 0;
        if (const int code = disk_.readAt(file, offset, buffer, sizeof buffer, got); code != 0) {
            return code;
        }
        // Only an empty read ends the copy, not a short one: 100000 bytes may come as 65536, 34464
        // and then 0.
        if (got == 0) {
            return 0;
        }
        memory.bytes.append(buffer, got);
        offset += got;
    }
}

int DryRunFileSystem::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                              std::size_t size) {
    if (!file.isOpen()) {
        return emptyName;
    }
    MemoryFile* memory = inMemory(file);
    if (memory == nullptr) {
        MemoryFile copy{baseNameOf(file.hostPath()), {}, true};
        // The copy is built aside and entered in files_ only when complete, so a read failure
        // leaves the file as the disk has it.
        if (const int code = copyIntoMemory(file, copy); code != 0) {
            return code;
        }
        memory = &(files_[file.hostPath()] = std::move(copy));
    }
    if (!memory->present) {
        return 0;  // written to a file the run has deleted meanwhile: seen by nobody
    }
    // A write past the end fills the gap with zero bytes: 5 bytes at offset 10 of a 4-byte file
    // make it 15 long, with bytes 4 to 9 zero. A write inside the file never shortens it.
    if (memory->bytes.size() < offset + size) {
        memory->bytes.resize(offset + size, '\0');
    }
    std::copy_n(data, size, memory->bytes.data() + offset);
    return 0;
}

int DryRunFileSystem::length(FileHandle& file, std::uint64_t& size) {
    const MemoryFile* memory = inMemory(file);
    if (memory == nullptr || !memory->present) {
        return disk_.length(file, size);
    }
    if (!file.isOpen()) {
        return emptyName;
    }
    size = memory->bytes.size();
    return 0;
}

int DryRunFileSystem::close(FileHandle& file) {
    return disk_.close(file);
}

int DryRunFileSystem::remove(std::string_view dosPath) {
    std::string key;
    if (const int code = keyOf(dosPath, key); code != 0) {
        return code;
    }
    const auto found = files_.find(key);
    if (found != files_.end()) {
        if (!found->second.present) {
            return fileNotFound;
        }
        // The entry stays as a mark of deletion; erasing it would let the disk's file show through
        // again. Its name is kept for a later open that brings the file back.
        found->second = MemoryFile{found->second.name, {}, false};
        return 0;
    }
    // An empty name means the disk has no such file, and then no mark is made.
    const std::string name = disk_.plainFileName(dosPath);
    if (name.empty()) {
        return fileNotFound;
    }
    files_[key] = MemoryFile{name, {}, false};
    return 0;
}

std::string DryRunFileSystem::plainFileName(std::string_view dosPath) {
    std::string key;
    if (keyOf(dosPath, key) != 0) {
        return {};
    }
    const auto found = files_.find(key);
    if (found == files_.end()) {
        return disk_.plainFileName(dosPath);
    }
    return found->second.present ? found->second.name : std::string();
}

int DryRunFileSystem::beginReplace(std::string_view dosPath, FileHandle& temp) {
    temp.reset();
    temp.setHostPath({});
    std::string key;
    if (const int code = keyOf(dosPath, key); code != 0) {
        return code;
    }
    // Not a name of the disk: a replacement lives in memory only, under its own key.
    const std::string tempKey = key + "\n" + std::to_string(++replacements_);
    // The counter keeps replacements of one path apart: the first two of a run have keys ending in
    // 1 and 2. The name stays empty because commitReplace works out the final one.
    files_[tempKey] = MemoryFile{{}, {}, true};
    return memoryHandle(tempKey, temp);
}

int DryRunFileSystem::commitReplace(FileHandle& temp, std::string_view dosPath) {
    if (!temp.isOpen()) {
        return emptyName;
    }
    std::string key;
    int code = keyOf(dosPath, key);
    if (code == 0) {
        // Asked before files_[key] can create an entry, which plainFileName would take for a
        // present file without a name. An existing file keeps its spelling; a new one gets the
        // upper-case name from the key.
        const std::string name = plainFileName(dosPath);
        // This reference survives the second files_ lookup below because a std::map does not move
        // its elements.
        MemoryFile& replaced = files_[key];
        replaced = MemoryFile{name.empty() ? baseNameOf(key) : name,
                              std::move(files_[temp.hostPath()].bytes), true};
    }
    // Runs on failure too, so temp is closed and its entry dropped either way, while a failed
    // commit leaves the target as it was.
    abandonReplace(temp);
    return code;
}

// temp must come from beginReplace: the entry under the handle's key is erased, which for an
// ordinary handle would be what the run has written to that file.
void DryRunFileSystem::abandonReplace(FileHandle& temp) {
    files_.erase(temp.hostPath());
    if (temp.isOpen()) {
        ::close(temp.release());
    }
}

}  // namespace velkor
