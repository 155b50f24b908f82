#pragma once
// The kernel's word (inotify) on the entries of the directories a listing keeps: every
// name made, moved in, moved out or removed, by this run or any other writer, in the
// order it happened. A listing that applies them is the directory as it stands, without
// reading it again and without asking for a name it does not know. Where the host gives
// no such watch (no inotify, or no /proc to reach a directory's handle by), none is
// made, and the listings fall back on the directory's times.

#include <functional>
#include <string_view>

namespace velkor {

class EntryWatch {
public:
    EntryWatch();
    ~EntryWatch();
    EntryWatch(const EntryWatch&) = delete;
    EntryWatch& operator=(const EntryWatch&) = delete;

    bool available() const { return fd_ >= 0; }
    // Watches the directory open as dirFd: the watch's number, or -1 when it cannot.
    int watch(int dirFd);
    void unwatch(int watch);

    enum class Change { added, removed, gone };  // gone: the directory itself, or the watch
    using Apply = std::function<void(int watch, Change change, std::string_view name)>;
    // Hands every change waiting to apply, in order. False when changes were lost (the
    // kernel's queue overflowed, or it could not be read): no listing may be trusted then.
    bool drain(const Apply& apply);

private:
    int fd_ = -1;
};

}  // namespace velkor
