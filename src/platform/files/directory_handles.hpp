#pragma once
// The directories a run works in, each opened once and then reached through its handle:
// every look-up, open, listing, replacement, rename, removal and flush of a name in it is
// made relative to the handle (fstatat, openat, renameat2, unlinkat, fsync). So a
// directory swapped for a link to another one halfway through a run changes nothing
// there: the run goes on in the directory it opened. A directory the walk of a DOS path
// reaches is opened through its parent's handle; a start directory (the current one, a
// drive's, the root) and a directory a link of the run's own leads to are opened by path
// the first time they are asked for. By path still: a symbolic link as it is followed
// (followSymlinks, host_files.hpp), and the rename and the flush in a directory that
// could not be opened.

#include <string>
#include <unordered_map>

namespace velkor {

class DirectoryHandles {
public:
    DirectoryHandles() = default;
    DirectoryHandles(const DirectoryHandles&) = delete;
    DirectoryHandles& operator=(const DirectoryHandles&) = delete;
    ~DirectoryHandles();

    // The directory's handle: the one it was given, else opened by its host path now; -1
    // with errno set when it cannot be opened.
    int of(const std::string& dir);
    // fd, a directory opened through its parent's handle, becomes the handle of dir, unless
    // dir has one already (fd is then closed). The handle of dir.
    int adopt(const std::string& dir, int fd);

private:
    // No run works in so many directories; beyond it, no more are opened (EMFILE).
    static constexpr std::size_t maxHandles = 1024;
    std::unordered_map<std::string, int> fds_;
};

// A path that reaches name through the directory's handle, for the calls that take only
// paths (extended attributes): /proc/self/fd/<handle>/<name>.
std::string throughHandle(int dirFd, const std::string& name);

}  // namespace velkor
