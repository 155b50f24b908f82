#include "platform/files/entry_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace velkor {

namespace {

constexpr std::uint32_t entryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

EntryWatch::Change changeOf(std::uint32_t mask) {
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        return EntryWatch::Change::added;
    }
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        return EntryWatch::Change::removed;
    }
    return EntryWatch::Change::gone;
}

}  // namespace

EntryWatch::EntryWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

EntryWatch::~EntryWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Through the directory's handle, as the process's own /proc shows it: the directory the
// run opened, whatever its path leads to now.
int EntryWatch::watch(int dirFd) {
    if (fd_ < 0 || dirFd < 0) {
        return -1;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(dirFd);
    return ::inotify_add_watch(fd_, path.c_str(), entryChanges);
}

void EntryWatch::unwatch(int watch) {
    if (fd_ >= 0 && watch >= 0) {
        (void)::inotify_rm_watch(fd_, watch);
    }
}

bool EntryWatch::drain(const Apply& apply) {
    alignas(inotify_event) char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (got == 0) {
            return false;
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                return false;
            }
            const char* name = buffer + at + sizeof event;
            const std::size_t length = event.len == 0 ? 0 : ::strnlen(name, event.len);
            apply(event.wd, changeOf(event.mask), std::string_view(name, length));
            at += sizeof event + event.len;
        }
    }
}

}  // namespace velkor
