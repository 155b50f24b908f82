#include "platform/guards/run_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace velkor {

LockResult lockRunDirectory(const LockPolicy& policy, HostLock& lock) {
    if (!policy.enabled) {
        return LockOutcome::taken;
    }
    std::string detail;
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return LockResult(LockOutcome::cannotLock,
                          HostDetail{".", std::string("cannot open it: ") + std::strerror(errno)});
    }
    const LockOutcome outcome = takeLockFile(dir, policy.request, lock, detail);
    ::close(dir);
    return LockResult(outcome, HostDetail{".", detail});
}

LockResult lockMessageIndex(FileSystem& files, std::string_view indexPath,
                            const LockPolicy& policy) {
    if (!policy.enabled) {
        return LockOutcome::taken;
    }
    return files.lockBase(indexPath, policy.request);
}

}  // namespace velkor
