#pragma once
// The calls on a file already open, whichever call opened it: what every user of an open
// file needs, the journal's reader too. Every call returns an FsResult (file_system.hpp
// says which codes); nothing here throws.

#include <cstddef>
#include <cstdint>

#include "platform/files/file_handle.hpp"
#include "platform/files/fs_result.hpp"

namespace velkor {

class FileCalls {
public:
    virtual ~FileCalls() = default;

    // Reads up to size bytes at offset; got is 0 at the end of the file.
    [[nodiscard]] virtual FsResult readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                          std::size_t size, std::size_t& got) = 0;
    // Writes all size bytes at offset.
    [[nodiscard]] virtual FsResult writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                           std::size_t size) = 0;
    [[nodiscard]] virtual FsResult length(FileHandle& file, std::uint64_t& size) = 0;
    [[nodiscard]] virtual FsResult close(FileHandle& file) = 0;
    // What a write is on the disk only once flushed: flush makes the open file's bytes
    // and length outlast a power cut (fdatasync).
    [[nodiscard]] virtual FsResult flush(FileHandle& file) = 0;
    // Cuts the open file to size bytes.
    [[nodiscard]] virtual FsResult truncate(FileHandle& file, std::uint64_t size) = 0;
    [[nodiscard]] virtual FsResult identityOf(FileHandle& file, FileIdentity& identity) = 0;
    [[nodiscard]] virtual FsResult versionOf(FileHandle& file, FileVersion& version) = 0;
    // Whether the open file is the run's user's own, as a file the run trusts must be: a
    // plain file with one name, owned by the run's user, that its group and other users
    // may not write. pathFileAccessError with the reason when it is not.
    [[nodiscard]] virtual FsResult checkOwnFile(FileHandle& file) = 0;
    // Whether the run may take instructions from the open file (PARMS.BB, a
    // configuration, a no-strip list): for a run that acts as root, only from a file of
    // root's, in a directory of root's, that no one else can change. pathFileAccessError
    // with the reason and the way out when it may not.
    [[nodiscard]] virtual FsResult checkTrusted(FileHandle& file) = 0;
};

}  // namespace velkor
