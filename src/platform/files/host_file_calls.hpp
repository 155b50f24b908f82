#pragma once
// The run's own files by their host paths, the only calls the run's journal makes beyond
// those on an open file: its own file, and the files its records name.

#include <string>

#include "platform/files/file_calls.hpp"

namespace velkor {

class HostFileCalls : public FileCalls {
public:
    // A file by its host path as it stands, for the run's journal and what it names: no
    // name rule, never through a symbolic link, and only a plain file (a directory or a
    // device of that name is pathFileAccessError).
    [[nodiscard]] virtual FsResult openHostFile(const std::string& hostPath, OpenMode mode,
                                                FileHandle& file) = 0;
    [[nodiscard]] virtual FsResult removeHostFile(const std::string& hostPath) = 0;
    // Removes the replacement files a run left in the host directory (found by their name
    // pattern only), but those of a run still alive.
    virtual void removeLeftoverReplacements(const std::string& hostDir) = 0;
};

}  // namespace velkor
