#include "platform/files/directory_handles.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velkor {

DirectoryHandles::~DirectoryHandles() {
    for (const auto& [dir, fd] : fds_) {
        ::close(fd);
    }
}

// Opened for reading where the directory may be read, so that it can be listed and
// flushed; for looking up names only (O_PATH) where the run may only pass through it.
int DirectoryHandles::of(const std::string& dir) {
    if (const auto found = fds_.find(dir); found != fds_.end()) {
        return found->second;
    }
    if (fds_.size() >= maxHandles) {
        errno = EMFILE;
        return -1;
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd >= 0) {
        fds_.emplace(dir, fd);
    }
    return fd;
}

int DirectoryHandles::adopt(const std::string& dir, int fd) {
    const auto [it, added] = fds_.try_emplace(dir, fd);
    if (!added) {
        ::close(fd);
    }
    return it->second;
}

std::string throughHandle(int dirFd, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

}  // namespace velkor
