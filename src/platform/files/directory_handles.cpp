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

namespace {

// Opened for reading where the directory may be read, so that it can be listed and
// flushed; for looking up names only (O_PATH) where the run may only pass through it.
int openDirectory(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 || errno != EACCES ? fd : ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The root through the process's own link to it, where /proc has one: a run under an
// emulator that shows the target's system files at "/" (as the cross-built tests run)
// still walks the real root, as it would by path.
int openRoot() {
    const int fd = openDirectory("/proc/self/root");
    return fd >= 0 ? fd : openDirectory("/");
}

}  // namespace

int DirectoryHandles::of(const std::string& dir) {
    if (const auto found = fds_.find(dir); found != fds_.end()) {
        return found->second;
    }
    if (fds_.size() >= maxHandles) {
        errno = EMFILE;
        return -1;
    }
    const int fd = dir == "/" ? openRoot() : openDirectory(dir.c_str());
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
