#pragma once
// A file system that passes every call on to another one and numbers them: the seam for
// making the n-th file operation of a run fail with a chosen code, for stopping a run
// dead at an operation (a crash), and for letting another writer act between two
// operations.
//
//     FaultPlan plan{.failAt = 17, .code = FailureCode::diskFull};
//     FaultInjection fs(posixFs, plan);   // operation 17 fails with disk full
//
// An injected failure takes effect before the operation, so the operation does nothing,
// with two exceptions that follow the host: a close still releases the file, and a disk
// full write that would make the file longer stores the first half of its bytes before
// it fails. plainFileName and abandonReplace cannot fail; they are numbered all the same.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/forwarding_file_system.hpp"

namespace velkor::test {

enum class FileOpKind {
    open,
    readAt,
    writeAt,
    length,
    close,
    remove,
    plainFileName,
    beginReplace,
    commitReplace,
    abandonReplace,
    flushReplacement,  // one for each replacement of a batch flushed
    syncDirectories,
    flush,
    truncate,
    identityOf,
    openHostFile,
    removeHostFile,
};

// The kinds from the first to the last, removeHostFile.
constexpr std::size_t fileOpKindCount = static_cast<std::size_t>(FileOpKind::removeHostFile) + 1;

std::string_view kindName(FileOpKind kind);
// Whether an operation of the kind can report a failure at all.
bool canFail(FileOpKind kind);

// One operation as the decorator saw it, before it was passed on.
struct FileOp {
    std::size_t number = 0;  // from 1, in the order of the run
    FileOpKind kind = FileOpKind::open;
    std::string path;          // the DOS path given, or the host path of the open file
    std::uint64_t offset = 0;  // readAt and writeAt
    std::size_t size = 0;      // readAt and writeAt
};

// What one run is to suffer, and what it did. Owned by the test, so that it outlives the
// file system of the run.
struct FaultPlan {
    std::size_t failAt = 0;                // the operation to fail, from 1; 0 for none
    FailureCode code = FailureCode::none;  // the failure code it reports
    // When set, failAt counts only the operations of this kind: {1, 61, writeAt} fails
    // the first write.
    std::optional<FileOpKind> failKind = {};
    // When set, failAt counts only the operations of this kind on this path: the same
    // operation of a run whose operations come in another order.
    std::optional<std::string> failPath = {};
    // Called before every operation (after it is numbered, before it is failed or passed
    // on): a crash point, another writer, a snapshot.
    std::function<void(const FileOp&)> beforeEach = {};
    bool recordOps = false;  // keep every operation in ops

    std::size_t count = 0;                                    // operations seen
    std::array<std::size_t, fileOpKindCount> kindCount = {};  // operations seen, by kind
    std::map<FileOpKind, std::size_t> pathCount = {};         // ... of those on failPath
    std::vector<FileOp> ops = {};                             // with recordOps
    std::optional<FileOp> failed = {};                        // the operation that was made to fail
};

class FaultInjection : public ForwardingFileSystem {
public:
    FaultInjection(FileSystem& inner, FaultPlan& plan)
        : ForwardingFileSystem(inner), inner_(inner), plan_(plan) {}

    FsResult open(std::string_view dosPath, OpenMode mode, FileHandle& file) override;
    FsResult readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                    std::size_t& got) override;
    FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                     std::size_t size) override;
    FsResult length(FileHandle& file, std::uint64_t& size) override;
    FsResult close(FileHandle& file) override;
    FsResult remove(std::string_view dosPath) override;
    [[nodiscard]] std::string plainFileName(std::string_view dosPath) override;
    FsResult openPlainFileIfThere(std::string_view dosPath, FileHandle& file, bool& found) override;
    FsResult beginReplace(std::string_view dosPath, FileHandle& temp) override;
    FsResult placeReplacement(FileHandle& temp, std::string_view dosPath,
                              Placement& placement) override;
    void abandonReplace(FileHandle& temp) override;
    void flushReplacements(std::span<FileHandle* const> temps, std::span<FsResult> codes) override;
    FsResult syncDirectories() override;
    FsResult flush(FileHandle& file) override;
    FsResult truncate(FileHandle& file, std::uint64_t size) override;
    FsResult identityOf(FileHandle& file, FileIdentity& identity) override;
    FsResult openHostFile(const std::string& hostPath, OpenMode mode, FileHandle& file) override;
    FsResult removeHostFile(const std::string& hostPath) override;

private:
    // Numbers the operation, runs the hook; the failure code when it is the one to fail.
    FailureCode enter(FileOpKind kind, std::string_view path, std::uint64_t offset = 0,
                      std::size_t size = 0);
    FailureCode tornWrite(FileHandle& file, std::uint64_t offset, const char* data,
                          std::size_t size, FailureCode code);

    FileSystem& inner_;
    FaultPlan& plan_;
};

// Kills the process with SIGKILL when operation n is about to be done: a crash there.
std::function<void(const FileOp&)> killAt(std::size_t n);

}  // namespace velkor::test
