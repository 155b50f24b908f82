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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_handle.hpp"
#include "platform/files/fs_result.hpp"
#include "platform/files/host_file_calls.hpp"
#include "platform/files/lock_request.hpp"

namespace velkor {

// What became of a replacement put in place: it took its target's place, or it was left
// out because another program removed the target, or put another file in its place,
// since the replacement was begun.
enum class Placement { placed, targetGone, targetReplaced };

// The calls on open files and the run's own files by host path come from the interfaces
// it extends (file_calls.hpp, host_file_calls.hpp).
class FileSystem : public HostFileCalls {
public:
    [[nodiscard]] virtual FsResult open(std::string_view dosPath, OpenMode mode,
                                        FileHandle& file) = 0;
    [[nodiscard]] virtual FsResult remove(std::string_view dosPath) = 0;
    // The name of the plain file the path names (no directory part, as found on disk),
    // or empty when there is none; never fails, also not for a missing directory.
    [[nodiscard]] virtual std::string plainFileName(std::string_view dosPath) = 0;
    // plainFileName, then an open for reading of the file found, in one: found is false,
    // and nothing fails, when the path names no plain file.
    [[nodiscard]] virtual FsResult openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                                        bool& found) = 0;

    // Safe replacement of a whole file. beginReplace makes a new, empty file of the run's
    // own beside the target (in the target's directory). flushReplacements gives each of
    // a batch of them everything its target carries (owner, group, mode, extended
    // attributes) and flushes them to disk together, codes[i] telling for temps[i]; a handle
    // among them that is no replacement (a file written in place) is flushed with them.
    // placeReplacement (flushing it first when no batch did) renames it over the target
    // and closes it, but only while the target still holds the very file it held when the
    // replacement was begun: a target that another program removed or replaced meanwhile
    // is left as that program left it, the replacement removed, and placement says so;
    // syncDirectories then flushes each directory renamed into since its last call. abandonReplace
    // closes and removes a replacement. One that is neither committed nor abandoned leaves the
    // target untouched. A target that cannot get all it carried back, or that the run's user may
    // not write, is not replaced (the commit fails and removes the replacement).
    [[nodiscard]] virtual FsResult beginReplace(std::string_view dosPath, FileHandle& temp) = 0;
    virtual void flushReplacements(std::span<FileHandle* const> temps,
                                   std::span<FsResult> codes) = 0;
    [[nodiscard]] virtual FsResult placeReplacement(FileHandle& temp, std::string_view dosPath,
                                                    Placement& placement) = 0;
    // placeReplacement for a caller to whom a replacement left out needs no word.
    [[nodiscard]] FsResult commitReplace(FileHandle& temp, std::string_view dosPath) {
        Placement placement = Placement::placed;
        return placeReplacement(temp, dosPath, placement);
    }
    [[nodiscard]] virtual FsResult syncDirectories() = 0;
    virtual void abandonReplace(FileHandle& temp) = 0;
    // The host path a replacement begun is renamed onto.
    [[nodiscard]] virtual FsResult targetOf(FileHandle& temp, std::string& hostPath) = 0;
    // The file its target held when the replacement was begun, the one placeReplacement
    // holds it to; none when there was none.
    [[nodiscard]] virtual FsResult targetVersionOf(FileHandle& temp,
                                                   std::optional<FileVersion>& version) = 0;

    // The host path a DOS path stands for: its existing entry, or where a new file of that
    // name would be made.
    [[nodiscard]] virtual FsResult hostPath(std::string_view dosPath, std::string& path) = 0;
    // The host path a replacement of the DOS path would be renamed onto: its entry's path,
    // or where the entry's symbolic links lead.
    [[nodiscard]] virtual FsResult replacedPath(std::string_view dosPath, std::string& path) = 0;
    // Holds a lock beside the file the path names (the message index) for the rest of the
    // run, as the request asks, so that runs from other directories over the same base
    // exclude each other. taken also when there is no such file; the result's detail has
    // the cause when it cannot be locked, and who holds it ("held by another run of velkor
    // (process 1234)"), when another process holds it.
    [[nodiscard]] virtual LockResult lockBase(std::string_view dosPath,
                                              const LockRequest& request) = 0;

    // The host directory that holds the files named by prefix followed by a name ("MSG\\"
    // for "MSG\\BB1.MSG"), or the failure code of a directory that is not there.
    [[nodiscard]] virtual FsResult directoryOf(std::string_view prefix, std::string& hostDir) = 0;
};

// openPlainFileIfThere as its two calls one after the other, plainFileName then open: for a
// file system whose files nothing else changes between the two (the preview's writes, a
// base held in memory).
[[nodiscard]] inline FsResult openPlainFileByItsName(FileSystem& fs, std::string_view dosPath,
                                                     FileHandle& file, bool& found) {
    found = !fs.plainFileName(dosPath).empty();
    return found ? fs.open(dosPath, OpenMode::readExisting, file) : FailureCode::none;
}

}  // namespace velkor
