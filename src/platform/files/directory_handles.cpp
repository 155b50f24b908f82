/*
 * Caches directory descriptors by path and keeps ownership of them, so callers of of() must not
 * close what they get. Calling forgetMoved first makes of() reopen a path that now leads
 * elsewhere.
 */
#include "platform/files/directory_handles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkor {

DirectoryHandles::~DirectoryHandles() {
    for (const auto& [dir, fd] : fds_) {
        ::close(fd);
    }
}

int DirectoryHandles::of(const std::string& dir) {
    if (const auto found = fds_.find(dir); found != fds_.end()) {
        return found->second;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // A 17th directory evicts the first path in map order, not the oldest, so a descriptor
        // returned earlier may be closed here.
        if (fds_.size() >= maxHandles) {
            ::close(fds_.begin()->second);
            fds_.erase(fds_.begin());
        }
        fds_.emplace(dir, fd);
    }
    return fd;
}

void DirectoryHandles::forgetMoved() {
    for (auto it = fds_.begin(); it != fds_.end();) {
        struct stat open {};
        struct stat named {};
        // A failed status call counts as moved too.
        const bool same = ::fstat(it->second, &open) == 0 &&
                          ::stat(it->first.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
                          open.st_ino == named.st_ino;
        if (same) {
            ++it;
        } else {
            ::close(it->second);
            it = fds_.erase(it);
        }
    }
}

}  // namespace velkor
