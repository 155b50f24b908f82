#pragma once
// The listings the kernel keeps current: each large directory's listing is watched
// (entry_watch.hpp) from before it is read, and every change the kernel tells of, the
// run's own and any other writer's, is applied to its names in order. Such a listing is
// the directory as it stands, and a name it lacks is not there, as long as the kernel
// sees every change to the directory: only on the file systems of kernelSeesEveryChange.
// A listing whose watch ends (its directory removed or moved, or the kernel's queue
// overflowed) keeps its names but no longer settles a miss.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/files/entry_watch.hpp"
#include "platform/files/name_set.hpp"

namespace velkor {

// Whether every change to a directory of a file system of this type (statfs's f_type)
// is made through this kernel, which then tells a watch of it and dates it in the
// directory's times: the local disk file systems and memory. Not one reached through a
// program (FUSE), made of other file systems' directories (overlay), or on a server (NFS,
// CIFS): a change made behind them, in the directory beneath or on the server, reaches
// neither a watch nor, at once, the times.
bool kernelSeesEveryChange(std::uint32_t fileSystemType);

class WatchedListings {
public:
    // Watches the directory open as dirFd: the watch's number, or -1 where the host gives
    // none (no inotify, or every watch the user may have is taken).
    int begin(int dirFd);
    void end(int watch);

    static constexpr int everyWatch = -1;
    // Hands the changes the kernel has told of since to the names of their watch
    // (namesOf gives null for a watch no listing holds), in order; lost(watch) for a
    // watch whose changes can no longer be followed, lost(everyWatch) when changes were
    // lost for all.
    void follow(const std::function<NameSet*(int watch)>& namesOf,
                const std::function<void(int watch)>& lost);

private:
    std::unique_ptr<EntryWatch> watch_;  // none until a directory is watched
    bool tried_ = false;
};

}  // namespace velkor
