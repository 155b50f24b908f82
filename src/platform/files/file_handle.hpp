#pragma once
// An open file as the program holds it, whichever file system opened it, the ways a file
// is opened, and which file it is on the host.

#include <cstdint>
#include <memory>
#include <string>

namespace velkor {

// What a file system keeps of a file it has opened: its own, behind the handle. It is
// released (the host file closed) when the handle lets go of it.
class OpenFile {
public:
    explicit OpenFile(std::string hostPath) : hostPath_(std::move(hostPath)) {}
    virtual ~OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // The Linux path the file was opened under (kept for replacement and messages).
    const std::string& hostPath() const { return hostPath_; }

private:
    std::string hostPath_;
};

// An open file, as the callers of a file system hold it: opaque to them, and closed when
// it goes out of scope.
class FileHandle {
public:
    FileHandle() = default;
    bool isOpen() const { return file_ != nullptr; }
    const std::string& hostPath() const;

    // For the file system that opened it: its own record of the file; null when the handle
    // is closed or another file system opened it.
    template <typename Own>
    Own* as() const {
        return dynamic_cast<Own*>(file_.get());
    }
    void reset(std::unique_ptr<OpenFile> file = nullptr) { file_ = std::move(file); }
    std::unique_ptr<OpenFile> release() { return std::move(file_); }

private:
    std::unique_ptr<OpenFile> file_;
};

enum class OpenMode {
    readExisting,     // read only; the file must exist
    readCreate,       // read only; a missing file is created empty
    readWriteCreate,  // read and write; a missing file is created empty
    readWrite,        // read and write; the file must exist
    writeCreate,      // write only, content kept; a missing file is created empty
    writeTruncate,    // write only; created, or emptied when it exists
};

// Which file an open file is on the host: the same for every name and handle of one
// file, and another for a file made in its place.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file as it stands: its identity, length and change time, all alike only while no one
// has written it, cut it, renamed it or put another file in its place.
struct FileVersion {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    bool operator==(const FileVersion&) const = default;
};

}  // namespace velkor
