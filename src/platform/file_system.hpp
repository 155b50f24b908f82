#pragma once
// The host file system as the program sees it: DOS paths (drive, "\" or "/" separated,
// case-insensitive 8.3 names) looked up on a Linux file system. Every call returns 0 when
// it worked, or the failure code that the host condition maps to (53 file not found, 76
// path not found, 52 empty name, 64 name too long, 70 read-only file system, 75 access
// refused or a directory where a file is wanted, 61 disk full, 67 too many open files,
// 57 any other I/O error). Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

// An open host file. Closes itself when it goes out of scope.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int descriptor) : fd_(descriptor) {}
    FileHandle(FileHandle&& other) noexcept
        : fd_(other.release()), hostPath_(std::move(other.hostPath_)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release();
    void reset(int descriptor = -1);

    // The Linux path the handle was opened under (kept for replacement and messages).
    const std::string& hostPath() const { return hostPath_; }
    void setHostPath(std::string path) { hostPath_ = std::move(path); }

  private:
    int fd_ = -1;
    std::string hostPath_;
};

enum class OpenMode {
    readExisting,     // read only; the file must exist
    readCreate,       // read only; a missing file is created empty
    readWriteCreate,  // read and write; a missing file is created empty
    writeCreate,      // write only, content kept; a missing file is created empty
    writeTruncate,    // write only; created, or emptied when it exists
};

// The name of the file a replacement is written to, in the target's directory, before
// it takes the target's place.
inline constexpr std::string_view replacementFileName = "VELKOR.$$$";

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    [[nodiscard]] virtual int open(std::string_view dosPath, OpenMode mode, FileHandle& file) = 0;
    // Reads up to size bytes at offset; got is 0 at the end of the file.
    [[nodiscard]] virtual int readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                     std::size_t size, std::size_t& got) = 0;
    // Writes all size bytes at offset.
    [[nodiscard]] virtual int writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                      std::size_t size) = 0;
    [[nodiscard]] virtual int length(FileHandle& file, std::uint64_t& size) = 0;
    [[nodiscard]] virtual int close(FileHandle& file) = 0;
    [[nodiscard]] virtual int remove(std::string_view dosPath) = 0;
    // The name of the plain file the path names (no directory part, as found on disk),
    // or empty when there is none; never fails, also not for a missing directory.
    virtual std::string plainFileName(std::string_view dosPath) = 0;
    // Removes the plain file the path names, when there is one; never fails. For a file
    // the program itself makes under a fixed name (the replacement file), so a file
    // system may look only for the name's direct spellings and not read the directory.
    virtual void removeStaleFile(std::string_view dosPath) {
        if (!plainFileName(dosPath).empty()) {
            (void)remove(dosPath);
        }
    }

    // Safe replacement of a whole file: beginReplace opens a new, empty file beside the
    // target (in the target's directory); commitReplace flushes it to disk, gives it the
    // target's permissions and owner, renames it over the target and flushes the
    // directory; abandonReplace closes and removes it. A replacement that is neither
    // committed nor abandoned leaves the target untouched.
    [[nodiscard]] virtual int beginReplace(std::string_view dosPath, FileHandle& temp) = 0;
    [[nodiscard]] virtual int commitReplace(FileHandle& temp, std::string_view dosPath) = 0;
    virtual void abandonReplace(FileHandle& temp) = 0;
};

}  // namespace velkor
