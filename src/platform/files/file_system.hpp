#pragma once
// The host file system as the program sees it: DOS paths (drive, "\\" or "/" separated,
// case-insensitive 8.3 names) looked up on a Linux file system. Every call returns an
// FsResult: FailureCode::none when it worked, or the failure code that the host condition
// maps to (fileNotFound, pathNotFound, badFileNameOrNumber for an empty name, badFileName
// for a name too long, permissionDenied for a read-only file system, pathFileAccessError
// for an access refused or a directory where a file is wanted, diskFull, tooManyFiles,
// deviceIoError for any other input or output error) with the host's words for it.
// Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/fs_result.hpp"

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

// How a run shares the base with other runs (see lockBase): a real run alone, previews
// beside each other; and whether it waits for the others to end.
enum class LockMode { exclusive, shared };
struct LockRequest {
    LockMode mode = LockMode::exclusive;
    bool wait = false;        // wait for the lock instead of giving up (--wait)
    double waitSeconds = -1;  // at most so long (--wait=SECONDS); below 0 for no limit
    // Told, once, that the run is about to wait, with the processes that hold the lock
    // ("process 4711", or empty when unknown); none for a wait in silence.
    std::function<void(const std::string& holders)> waiting = {};
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    [[nodiscard]] virtual FsResult open(std::string_view dosPath, OpenMode mode,
                                        FileHandle& file) = 0;
    // Reads up to size bytes at offset; got is 0 at the end of the file.
    [[nodiscard]] virtual FsResult readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                          std::size_t size, std::size_t& got) = 0;
    // Writes all size bytes at offset.
    [[nodiscard]] virtual FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                           std::size_t size) = 0;
    [[nodiscard]] virtual FsResult length(FileHandle& file, std::uint64_t& size) = 0;
    [[nodiscard]] virtual FsResult close(FileHandle& file) = 0;
    [[nodiscard]] virtual FsResult remove(std::string_view dosPath) = 0;
    // The name of the plain file the path names (no directory part, as found on disk),
    // or empty when there is none; never fails, also not for a missing directory.
    [[nodiscard]] virtual std::string plainFileName(std::string_view dosPath) = 0;
    // plainFileName, then an open for reading of the file found, in one: found is false,
    // and nothing fails, when the path names no plain file.
    [[nodiscard]] virtual FsResult openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                                        bool& found) {
        found = !plainFileName(dosPath).empty();
        return found ? open(dosPath, OpenMode::readExisting, file) : FailureCode::none;
    }

    // Safe replacement of a whole file. beginReplace makes a new, empty file of the run's
    // own beside the target (in the target's directory). flushReplacements gives each of
    // a batch of them everything its target carries (owner, group, mode, extended
    // attributes) and flushes them to disk together, codes[i] telling for temps[i]; a handle
    // among them that is no replacement (a file written in place) is flushed with them.
    // commitReplace (flushing it first when no batch did) renames it over the target and
    // closes it; syncDirectories then flushes each directory renamed into since its last
    // call. abandonReplace closes and removes a replacement. One that is neither
    // committed nor abandoned leaves the target untouched. A target that cannot get all
    // it carried back, or that the run's user may not write, is not replaced (the commit
    // fails and removes the replacement).
    [[nodiscard]] virtual FsResult beginReplace(std::string_view dosPath, FileHandle& temp) = 0;
    virtual void flushReplacements(std::span<FileHandle* const> temps,
                                   std::span<FsResult> codes) = 0;
    [[nodiscard]] virtual FsResult commitReplace(FileHandle& temp, std::string_view dosPath) = 0;
    [[nodiscard]] virtual FsResult syncDirectories() = 0;
    virtual void abandonReplace(FileHandle& temp) = 0;
    // The host path a replacement begun is renamed onto.
    [[nodiscard]] virtual FsResult targetOf(FileHandle& temp, std::string& hostPath) = 0;

    // What a write is on the disk only once flushed: flush makes the open file's bytes
    // and length outlast a power cut (fdatasync).
    [[nodiscard]] virtual FsResult flush(FileHandle& file) = 0;
    // Cuts the open file to size bytes.
    [[nodiscard]] virtual FsResult truncate(FileHandle& file, std::uint64_t size) = 0;
    [[nodiscard]] virtual FsResult identityOf(FileHandle& file, FileIdentity& identity) = 0;
    // Whether the open file is the run's user's own, as a file the run trusts must be: a
    // plain file with one name, owned by the run's user, that its group and other users
    // may not write. pathFileAccessError with the reason when it is not.
    [[nodiscard]] virtual FsResult checkOwnFile(FileHandle& file) = 0;

    // The host path a DOS path stands for: its existing entry, or where a new file of that
    // name would be made.
    [[nodiscard]] virtual FsResult hostPath(std::string_view dosPath, std::string& path) = 0;
    // The host path a replacement of the DOS path would be renamed onto: its entry's path,
    // or where the entry's symbolic links lead.
    [[nodiscard]] virtual FsResult replacedPath(std::string_view dosPath, std::string& path) = 0;
    // A file by its host path as it stands, for the run's journal and what it names: no
    // name rule, never through a symbolic link, and only a plain file (a directory or a
    // device of that name is pathFileAccessError).
    [[nodiscard]] virtual FsResult openHostFile(const std::string& hostPath, OpenMode mode,
                                                FileHandle& file) = 0;
    [[nodiscard]] virtual FsResult removeHostFile(const std::string& hostPath) = 0;
    // Removes the replacement files a run left in the host directory (found by their name
    // pattern only), but those of a run still alive.
    virtual void removeLeftoverReplacements(const std::string& hostDir) = 0;

    // Holds the file the path names (the message index) for the rest of the run, as the
    // request asks, so that runs from other directories over the same base exclude each
    // other. taken also when there is no such file; the result's detail has the cause when
    // it cannot be locked, and the processes that hold it ("process 1234"), when known,
    // when another run holds it.
    [[nodiscard]] virtual LockResult lockBase(std::string_view dosPath,
                                              const LockRequest& request) = 0;

    // The host directory that holds the files named by prefix followed by a name ("MSG\\"
    // for "MSG\\BB1.MSG"), or the failure code of a directory that is not there.
    [[nodiscard]] virtual FsResult directoryOf(std::string_view prefix, std::string& hostDir) = 0;
};

}  // namespace velkor
