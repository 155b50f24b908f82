// The lock on the base of a run of PosixFileSystem, which keeps a second run away.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/host_files.hpp"
#include "platform/files/posix_errors.hpp"
#include "platform/files/posix_file_system.hpp"

namespace velkor {

// The lock file beside the index, made through the index directory's handle; none when
// that directory is the one the run runs in, whose lock the run holds already.
LockResult PosixFileSystem::lockBase(std::string_view dosPath, const LockRequest& request) {
    std::string path;
    if (hostPath(dosPath, path) != FailureCode::none || plainFileName(dosPath).empty()) {
        return LockOutcome::taken;  // no index to lock: the run fails on it later as it would
    }
    const int dirFd = directories_.of(parentOf(path));
    struct stat dir {};
    struct stat current {};
    if (dirFd < 0 || ::fstat(dirFd, &dir) != 0) {
        return LockResult(
            LockOutcome::cannotLock,
            HostDetail{path, std::string("cannot open its directory: ") + std::strerror(errno)});
    }
    if (::stat(".", &current) == 0 && current.st_dev == dir.st_dev &&
        current.st_ino == dir.st_ino) {
        return LockOutcome::taken;
    }
    std::string detail;
    const LockOutcome outcome = takeLockFile(dirFd, request, baseLock_, detail);
    return LockResult(outcome, HostDetail{path, detail});
}

}  // namespace velkor
