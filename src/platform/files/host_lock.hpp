#pragma once
// The kernel's lock (flock) on a host file or directory, exclusive or shared. The kernel
// releases a lock when its holder dies, so no lock is ever left behind to clean up.

#include <string>

#include "platform/files/file_system.hpp"

namespace velkor {

// A lock held on an open file or directory; released when it goes out of scope.
class HostLock {
public:
    HostLock() = default;
    HostLock(HostLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HostLock& operator=(HostLock&& other) noexcept;
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    ~HostLock();
    bool held() const { return fd_ >= 0; }

private:
    friend LockOutcome takeHostLock(const std::string&, const LockRequest&, HostLock&,
                                    std::string&);
    int fd_ = -1;
};

// Takes the lock on the host file or directory path as the request asks: heldByAnother
// after the wait it allows, with the processes that hold it in detail ("process 1234")
// when the kernel's list of locks shows them, else empty; cannotLock with the cause in
// detail.
LockOutcome takeHostLock(const std::string& hostPath, const LockRequest& request, HostLock& lock,
                         std::string& detail);

}  // namespace velkor
