/*
 * Applies one lock policy to two targets, the current directory directly on the host and the
 * message index through the file system; a disabled policy returns before either is touched.
 */
#include "platform/guards/run_lock.hpp"

#include <string>

namespace velkor {

LockResult lockRunDirectory(const LockPolicy& policy, HostLock& lock) {
    if (!policy.enabled) {
        return LockOutcome::taken;
    }
    std::string detail;
    const LockOutcome outcome = takeHostLock(".", policy.request, lock, detail);
    // Built after the call, which fills detail.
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
