#pragma once
// The kernel's lock (flock) on a host file or directory, exclusive or shared. The kernel
// releases a lock when its holder dies, so no lock is ever held by a run that is gone.

#include <sys/types.h>

#include <string>
#include <utility>

#include "platform/files/file_system.hpp"

namespace velkor {

// A lock held on an open file or directory; released when it goes out of scope.
class HostLock {
public:
    HostLock() = default;
    HostLock(HostLock&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), dirFd_(std::exchange(other.dirFd_, -1)) {}
    HostLock& operator=(HostLock&& other) noexcept;
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    ~HostLock();
    bool held() const { return fd_ >= 0; }
    // The device and inode of what is locked; false when nothing is.
    bool identity(dev_t& device, ino_t& inode) const;

private:
    friend LockOutcome takeLockFile(int, const LockRequest&, HostLock&, std::string&);
    void release();
    int fd_ = -1;
    int dirFd_ = -1;  // the directory of a lock file of the run's own, removed at the end
};

// The name of the lock file a run makes in a directory of the base.
inline constexpr const char* lockFileName = ".velkor-lock";

// The lock as a file of the run's own in the directory open on dirFd (lockFileName):
// made only the run's user may open it (mode 0600), never through a link, and used only
// when it is that user's plain file with one name, so no other user can hold it. The
// lock is on the file the name stands for once taken (a file removed by the run that
// held it is made anew), and the file is removed when the last holder lets go. A
// directory the run's user may not write in is locked itself, as a file could not be
// made there: cannotLock with errno EACCES's words is then not given, and the directory
// open on dirFd is what is locked. A lock file of another user's that the run cannot
// open is refused as well (a run of that user's may hold it), never passed by locking
// the directory. The lock is taken as the request asks: heldByAnother after the wait it
// allows, with the processes that hold it in detail ("process 1234") when the kernel's
// list of locks shows them; cannotLock with the cause in detail.
LockOutcome takeLockFile(int dirFd, const LockRequest& request, HostLock& lock,
                         std::string& detail);

}  // namespace velkor
