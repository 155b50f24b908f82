#pragma once
// One run per base at a time: a run holds the kernel's exclusive lock (flock) on the
// directory it runs in and on the message index for its whole length. The kernel
// releases a lock when its holder dies, so no lock is ever left behind to clean up. A
// preview (--dry-run) takes the lock shared: previews may overlap each other, never a
// real run.

#include <string>

#include "platform/files/file_system.hpp"

namespace velkor {

struct LockPolicy {
    bool enabled = true;  // false: --no-lock
    LockMode mode = LockMode::exclusive;
    bool wait = false;        // --wait: wait for the lock instead of giving up
    double waitSeconds = -1;  // --wait=SECONDS: at most so long; below 0 for no limit
};

// A lock held on an open file or directory; released when it goes out of scope.
class HeldLock {
public:
    HeldLock() = default;
    HeldLock(HeldLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();
    bool held() const { return fd_ >= 0; }

private:
    friend LockOutcome takeLock(const std::string&, const LockPolicy&, HeldLock&, std::string&);
    int fd_ = -1;
};

// Takes the lock on the host file or directory path as the policy says: taken also when
// the policy takes no locks; heldByAnother after the wait the policy allows, with the
// processes that hold it in detail ("process 1234") when the kernel's list of locks shows
// them, else empty; cannotLock with the cause in detail.
LockOutcome takeLock(const std::string& hostPath, const LockPolicy& policy, HeldLock& lock,
                     std::string& detail);

}  // namespace velkor
