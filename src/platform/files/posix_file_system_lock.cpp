// The lock on the base of a run of PosixFileSystem, which keeps a second run away.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/posix_errors.hpp"
#include "platform/files/posix_file_system.hpp"

namespace velkor {

LockResult PosixFileSystem::lockBase(std::string_view dosPath, const LockRequest& request) {
    std::string path;
    if (hostPath(dosPath, path) != FailureCode::none || plainFileName(dosPath).empty()) {
        return LockOutcome::taken;  // no index to lock: the run fails on it later as it would
    }
    std::string detail;
    // Opened through its directory's handle, as every file of the base is.
    const LockOutcome outcome = takeHostLock(handleOrPath(path), request, baseLock_, detail);
    return LockResult(outcome, HostDetail{path, detail});
}

}  // namespace velkor
