#include "platform/files/host_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/files/lock_holders.hpp"
#include "platform/files/owner_names.hpp"

namespace velkor {

namespace {

constexpr auto retryPause = std::chrono::milliseconds(50);

int lockOperation(const LockRequest& request) {
    return request.mode == LockMode::shared ? LOCK_SH : LOCK_EX;
}

// One try without waiting: 0, EWOULDBLOCK when another run holds it, or the errno.
int tryOnce(int fd, int operation) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Waits for the lock without a limit; the kernel queues the waiters.
int waitForever(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int waitAtMost(int fd, int operation, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (true) {
        const int error = tryOnce(fd, operation);
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            return error;
        }
        std::this_thread::sleep_for(retryPause);
    }
}

// Whether the lock file's name in the directory still stands for the file open on fd.
bool namesFile(int dirFd, int fd) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(dirFd, lockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Why a lock file found in the directory is not one the run may use; empty when it is.
std::string notOwnLockFile(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return "it is not a plain file";
    }
    if (status.st_uid != ::geteuid()) {
        return "it is owned by " + userText(status.st_uid) + ", not by this run's user " +
               userText(::geteuid());
    }
    if ((status.st_mode & 077) != 0 || status.st_nlink != 1) {
        return "other users may open it, or it has another name";
    }
    return {};
}

int lockAsRequested(int fd, const LockRequest& request) {
    const int operation = lockOperation(request);
    const int first = tryOnce(fd, operation);
    if (!request.wait || first != EWOULDBLOCK) {
        return first;
    }
    if (request.waiting) {
        request.waiting(processesText(flockHoldersOf(fd)));
    }
    if (request.waitSeconds < 0) {
        return waitForever(fd, operation);
    }
    return waitAtMost(fd, operation, request.waitSeconds);
}

}  // namespace

HostLock& HostLock::operator=(HostLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        dirFd_ = std::exchange(other.dirFd_, -1);
    }
    return *this;
}

HostLock::~HostLock() {
    release();
}

bool HostLock::identity(dev_t& device, ino_t& inode) const {
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
        return false;
    }
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

// A lock file is removed by the last of its holders: one that can take it alone (a
// preview beside other previews cannot), while it still has the name.
void HostLock::release() {
    if (fd_ >= 0 && dirFd_ >= 0 && tryOnce(fd_, LOCK_EX) == 0 && namesFile(dirFd_, fd_)) {
        ::unlinkat(dirFd_, lockFileName, 0);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (dirFd_ >= 0) {
        ::close(dirFd_);
    }
    fd_ = -1;
    dirFd_ = -1;
}

}  // namespace velkor

namespace velkor {

namespace {

constexpr int maxLockFileTries = 100;

LockOutcome lockedOrRefused(int fd, int error, std::string& detail) {
    if (error == EWOULDBLOCK) {
        detail = heldByText(flockHoldersOf(fd));
        return LockOutcome::heldByAnother;
    }
    detail = std::string("the file system cannot lock it: ") + std::strerror(error);
    return LockOutcome::cannotLock;
}

// Why the lock file's name in the directory is another user's file; empty when it
// is not there or is this run's user's.
std::string othersLockFile(int dirFd) {
    struct stat status {};
    if (::fstatat(dirFd, lockFileName, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        status.st_uid == ::geteuid()) {
        return {};
    }
    return notOwnLockFile(status);
}

}  // namespace

LockOutcome takeLockFile(int dirFd, const LockRequest& request, HostLock& lock,
                         std::string& detail) {
    for (int attempt = 0; attempt < maxLockFileTries; ++attempt) {
        const int fd =
            ::openat(dirFd, lockFileName,
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            // Another user's lock file that this run cannot open may be held by a run of
            // that user's: locking the directory instead would let the two runs overlap.
            if (const std::string other = othersLockFile(dirFd); !other.empty()) {
                detail = std::string("its lock file ") + lockFileName +
                         " is not this run's: " + other + "; remove it";
                return LockOutcome::cannotLock;
            }
            // No file can be made here: the directory itself is locked (a preview of a
            // base its user may only read).
            const int dir = ::dup(dirFd);
            const int error = dir < 0 ? errno : lockAsRequested(dir, request);
            if (error == 0) {
                lock = HostLock();
                lock.fd_ = dir;
                return LockOutcome::taken;
            }
            const LockOutcome outcome = lockedOrRefused(dir, error, detail);
            if (dir >= 0) {
                ::close(dir);
            }
            return outcome;
        }
        if (fd < 0) {
            detail = std::string("cannot make its lock file ") + lockFileName + ": " +
                     (errno == ELOOP ? "a symbolic link has its name" : std::strerror(errno));
            return LockOutcome::cannotLock;
        }
        struct stat status {};
        const std::string notOwn =
            ::fstat(fd, &status) != 0 ? std::strerror(errno) : notOwnLockFile(status);
        if (!notOwn.empty()) {
            ::close(fd);
            detail = std::string("its lock file ") + lockFileName +
                     " is not this run's: " + notOwn + "; remove it";
            return LockOutcome::cannotLock;
        }
        const int error = lockAsRequested(fd, request);
        if (error != 0) {
            const LockOutcome outcome = lockedOrRefused(fd, error, detail);
            ::close(fd);
            return outcome;
        }
        if (!namesFile(dirFd, fd)) {
            ::close(fd);  // removed by the run that held it: the lock is on a new file
            continue;
        }
        lock = HostLock();
        lock.fd_ = fd;
        lock.dirFd_ = ::dup(dirFd);
        return LockOutcome::taken;
    }
    detail = std::string("its lock file ") + lockFileName + " keeps being made anew";
    return LockOutcome::cannotLock;
}

}  // namespace velkor
