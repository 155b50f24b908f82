#pragma once
// The file system of a preview run (--dry-run): everything is read from the disk, and
// nothing is ever written to it. What the run writes (a body, an index size, a
// configuration file, the report, the log) is kept in memory instead, and later reads
// of the same file see it, so the run goes on as it would on the disk. A file that would
// be created, emptied, replaced or deleted is so only in memory. Failures of the path
// itself (a directory or drive that does not exist, an empty name) are the real ones.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "platform/posix_file_system.hpp"

namespace velkor {

class DryRunFileSystem : public FileSystem {
public:
    explicit DryRunFileSystem(PosixFileSystem& disk) : disk_(disk) {}

    [[nodiscard]] int open(std::string_view dosPath, OpenMode mode, FileHandle& file) override;
    [[nodiscard]] int readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                             std::size_t& got) override;
    [[nodiscard]] int writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                              std::size_t size) override;
    [[nodiscard]] int length(FileHandle& file, std::uint64_t& size) override;
    [[nodiscard]] int close(FileHandle& file) override;
    [[nodiscard]] int remove(std::string_view dosPath) override;
    std::string plainFileName(std::string_view dosPath) override;

    [[nodiscard]] int beginReplace(std::string_view dosPath, FileHandle& temp) override;
    [[nodiscard]] int commitReplace(FileHandle& temp, std::string_view dosPath) override;
    void abandonReplace(FileHandle& temp) override;
    // A preview holds the base shared: previews may overlap, never a real run.
    [[nodiscard]] int lockBase(std::string_view dosPath, LockMode mode) override {
        (void)mode;
        return disk_.lockBase(dosPath, LockMode::shared);
    }
    [[nodiscard]] int directoryOf(std::string_view prefix, std::string& hostDir) override {
        return disk_.directoryOf(prefix, hostDir);
    }
    HostDetail failureDetail() const override { return disk_.failureDetail(); }

private:
    // A file as the run has left it in memory.
    struct MemoryFile {
        std::string name;     // its name as a directory search gives it
        std::string bytes;    // its content
        bool present = true;  // false: deleted by the run
    };

    // The file's key: its Linux path with the name in upper case, so that every DOS
    // spelling of one file gives the same key.
    int keyOf(std::string_view dosPath, std::string& key);
    int openOnDisk(std::string_view dosPath, OpenMode mode, const std::string& key,
                   FileHandle& file);
    int openInMemory(const std::string& key, OpenMode mode, MemoryFile& memory, FileHandle& file);
    // A handle that stands for a file in memory: open, but never read or written itself.
    static int memoryHandle(const std::string& key, FileHandle& file);
    MemoryFile* inMemory(const FileHandle& file);
    int copyIntoMemory(FileHandle& file, MemoryFile& memory);

    PosixFileSystem& disk_;
    std::map<std::string, MemoryFile> files_;
    int replacements_ = 0;
};

}  // namespace velkor
