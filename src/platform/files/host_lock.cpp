#include "platform/files/host_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/files/lock_holders.hpp"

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
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

HostLock::~HostLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// A directory or a file opened for reading can be locked: flock needs no write access,
// so a run that may only read the index still excludes the others. The holders are looked
// for while the file is still open, so its device and inode are the ones locked.
LockOutcome takeHostLock(const std::string& hostPath, const LockRequest& request, HostLock& lock,
                         std::string& detail) {
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        detail = std::string("cannot open it to lock it: ") + std::strerror(errno);
        return LockOutcome::cannotLock;
    }
    const int error = lockAsRequested(fd, request);
    if (error == 0) {
        lock = HostLock();
        lock.fd_ = fd;
        return LockOutcome::taken;
    }
    if (error == EWOULDBLOCK) {
        detail = processesText(flockHoldersOf(fd));
        ::close(fd);
        return LockOutcome::heldByAnother;
    }
    ::close(fd);
    detail = std::string("the file system cannot lock it: ") + std::strerror(error);
    return LockOutcome::cannotLock;
}

}  // namespace velkor
