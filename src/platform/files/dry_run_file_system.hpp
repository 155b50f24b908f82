#pragma once
// The file system of a preview run (--dry-run): everything is read from the disk, and
// nothing is ever written to it. What the run writes (a body, an index size, a
// configuration file, the report, the log) is kept in memory instead, and later reads
// of the same file see it, so the run goes on as it would on the disk. A file that would
// be created, emptied, replaced or deleted is so only in memory. Failures of the path
// itself (a directory or drive that does not exist, an empty name) are the real ones.
// A preview keeps no journal, and holds the base's lock shared.
//
// What it keeps is kept small, so that a preview of a full base costs about what the run
// costs: a file it replaces as the stretches of the disk's file it is made of
// (derived_files.hpp), what it writes into a file on the disk as the bytes written
// (block_overlay.hpp), and of the files named as only ever appended to and measured (the
// report and the log), their length alone.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/block_overlay.hpp"
#include "platform/files/derived_files.hpp"
#include "platform/files/file_system.hpp"

namespace velkor {

class DryRunFileSystem : public FileSystem {
public:
    // lengthOnly: names (in any directory) of files the run only appends to and measures:
    // of those only the length and the last bytes (tailKept) are kept, where an append
    // looks for its place. A read before those fails.
    explicit DryRunFileSystem(FileSystem& disk, const std::vector<std::string>& lengthOnly = {});
    static constexpr std::size_t tailKept = 4096;

    [[nodiscard]] FsResult open(std::string_view dosPath, OpenMode mode, FileHandle& file) override;
    [[nodiscard]] FsResult readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                  std::size_t size, std::size_t& got) override;
    [[nodiscard]] FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                   std::size_t size) override;
    [[nodiscard]] FsResult length(FileHandle& file, std::uint64_t& size) override;
    [[nodiscard]] FsResult close(FileHandle& file) override;
    [[nodiscard]] FsResult remove(std::string_view dosPath) override;
    [[nodiscard]] std::string plainFileName(std::string_view dosPath) override;
    // By its two calls, so that what the preview keeps in memory counts.
    [[nodiscard]] FsResult openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                                bool& found) override {
        return openPlainFileByItsName(*this, dosPath, file, found);
    }

    [[nodiscard]] FsResult beginReplace(std::string_view dosPath, FileHandle& temp) override;
    [[nodiscard]] FsResult placeReplacement(FileHandle& temp, std::string_view dosPath,
                                            Placement& placement) override;
    void abandonReplace(FileHandle& temp) override;
    // What the preview keeps in memory has no disk to go to.
    void flushReplacements(std::span<FileHandle* const> temps, std::span<FsResult> codes) override {
        (void)temps;
        std::fill(codes.begin(), codes.end(), FsResult{});
    }
    [[nodiscard]] FsResult syncDirectories() override { return FailureCode::none; }
    [[nodiscard]] FsResult targetOf(FileHandle& temp, std::string& hostPath) override;

    // Nothing the preview keeps in memory is ever on the disk; a cut is made in memory.
    [[nodiscard]] FsResult flush(FileHandle& file) override {
        return file.isOpen() ? FailureCode::none : FailureCode::badFileNameOrNumber;
    }
    [[nodiscard]] FsResult truncate(FileHandle& file, std::uint64_t size) override;
    // A preview keeps no journal: the run's own files are refused, and what it writes has
    // no identity worth keeping.
    [[nodiscard]] FsResult identityOf(FileHandle& file, FileIdentity& identity) override {
        identity = {};
        return file.isOpen() ? FailureCode::none : FailureCode::badFileNameOrNumber;
    }
    // Nor does it hold a configuration to the file it read: every version is the same.
    [[nodiscard]] FsResult versionOf(FileHandle& file, FileVersion& version) override {
        version = {};
        return file.isOpen() ? FailureCode::none : FailureCode::badFileNameOrNumber;
    }
    [[nodiscard]] FsResult targetVersionOf(FileHandle& temp,
                                           std::optional<FileVersion>& version) override {
        version = FileVersion{};
        return temp.isOpen() ? FailureCode::none : FailureCode::badFileNameOrNumber;
    }
    [[nodiscard]] FsResult checkOwnFile(FileHandle& file) override {
        (void)file;
        return FailureCode::permissionDenied;
    }
    // A file read from the disk is judged by the disk; one the preview made is its own.
    [[nodiscard]] FsResult checkTrusted(FileHandle& file) override;
    [[nodiscard]] FsResult openHostFile(const std::string& hostPath, OpenMode mode,
                                        FileHandle& file) override {
        (void)hostPath;
        (void)mode;
        file.reset();
        return FailureCode::permissionDenied;
    }
    [[nodiscard]] FsResult removeHostFile(const std::string& hostPath) override {
        (void)hostPath;
        return FailureCode::permissionDenied;
    }
    void removeLeftoverReplacements(const std::string& hostDir) override { (void)hostDir; }
    [[nodiscard]] LockResult lockBase(std::string_view dosPath,
                                      const LockRequest& request) override {
        LockRequest shared = request;
        shared.mode = LockMode::shared;
        return disk_.lockBase(dosPath, shared);
    }
    // Paths are the disk's.
    [[nodiscard]] FsResult hostPath(std::string_view dosPath, std::string& path) override {
        return disk_.hostPath(dosPath, path);
    }
    [[nodiscard]] FsResult replacedPath(std::string_view dosPath, std::string& path) override {
        return disk_.replacedPath(dosPath, path);
    }
    [[nodiscard]] FsResult directoryOf(std::string_view prefix, std::string& hostDir) override {
        return disk_.directoryOf(prefix, hostDir);
    }

private:
    // A file as the run has left it in memory.
    struct MemoryFile {
        std::string name;          // its name as a directory search gives it
        std::string bytes;         // its content
        bool present = true;       // false: deleted by the run
        bool lengthOnly = false;   // only its length and last bytes are kept: bytes
        std::uint64_t length = 0;  // ... are then those before this length
    };
    // An open file of the preview: its key, and the file on the disk while it is read
    // from there, or the bytes of a file it replaced while it is open for reading.
    class PreviewFile : public OpenFile {
    public:
        explicit PreviewFile(std::string key) : OpenFile(std::move(key)) {}
        FileHandle disk;
        std::optional<std::string> derived;
    };

    // The file's key: its Linux path with the name in upper case, so that every DOS
    // spelling of one file gives the same key.
    FsResult keyOf(std::string_view dosPath, std::string& key);
    FsResult openOnDisk(std::string_view dosPath, OpenMode mode, const std::string& key,
                        FileHandle& file);
    FsResult openInMemory(const std::string& key, OpenMode mode, MemoryFile& memory,
                          FileHandle& file);
    FsResult openDerived(std::string_view dosPath, OpenMode mode, const std::string& key,
                         FileHandle& file);
    // The whole file on the disk.
    FsResult readFromDisk(std::string_view dosPath, std::string& bytes);
    bool isLengthOnly(const std::string& key) const;
    MemoryFile newMemoryFile(const std::string& key, std::string name) const;
    // A file read for its replaced bytes that is then written goes whole into memory.
    void takeIntoMemory(FileHandle& file);
    static void bindToMemory(const std::string& key, FileHandle& file);
    FileHandle& diskHandleOf(FileHandle& file);
    MemoryFile* inMemory(const FileHandle& file);
    FsResult copyIntoMemory(FileHandle& file, MemoryFile& memory);
    // The file's bytes in memory, copied there from the disk on the first change.
    FsResult memoryOf(FileHandle& file, MemoryFile*& memory);
    FsResult tailIntoMemory(FileHandle& file, MemoryFile& memory);
    static FsResult readTail(const MemoryFile& memory, std::uint64_t offset, char* buffer,
                             std::size_t size, std::size_t& got);
    static FsResult writeTail(MemoryFile& memory, std::uint64_t offset, const char* data,
                              std::size_t size);

    FileSystem& disk_;
    std::vector<std::string> lengthOnly_;  // name keys
    std::map<std::string, MemoryFile> files_;
    std::map<std::string, BlockOverlay> overlays_;  // of files read from the disk
    DerivedFiles derived_;
    // What a handle that is not one of the preview's stands for on the disk: no file, so
    // that the disk refuses it as a bad handle.
    FileHandle noFile_;
    int replacements_ = 0;
};

}  // namespace velkor
