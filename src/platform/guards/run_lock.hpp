#pragma once
// One run per base at a time: a run holds the kernel's exclusive lock on a lock file of
// its own (takeLockFile, which only the run's user may open) in the directory it runs in
// and beside the message index for its whole length. A preview (--dry-run) takes the
// locks shared: previews may overlap each other, never a real run. The directory's lock
// is taken on the host before anything else of the run is made; the one beside the
// message index, once PARMS.BB has named it, through the file system the run works on
// (none when the index lies in the directory the run runs in, whose lock it holds).

#include <string_view>

#include "platform/files/file_system.hpp"
#include "platform/files/fs_result.hpp"
#include "platform/files/host_lock.hpp"

namespace velkor {

struct LockPolicy {
    bool enabled = true;  // false: --no-lock
    LockRequest request;  // shared for a preview; --wait and its limit
};

// Locks the directory the run runs in (the current directory, through its lock file) as
// the policy asks; taken without a lock when the policy takes none. The result's host
// path is ".".
LockResult lockRunDirectory(const LockPolicy& policy, HostLock& lock);

// Locks the message index through the file system (the lock file beside it), as the
// policy asks; taken without a lock when the policy takes none.
LockResult lockMessageIndex(FileSystem& files, std::string_view indexPath,
                            const LockPolicy& policy);

}  // namespace velkor
