#pragma once
// The directories the run puts replacements in, each opened once and flushed through its
// descriptor, with no open and close of it for every batch. A directory moved away from
// its path meanwhile is noticed before each batch's flush and opened again by its path.

#include <map>
#include <string>

namespace velkor {

class DirectoryHandles {
public:
    DirectoryHandles() = default;
    DirectoryHandles(const DirectoryHandles&) = delete;
    DirectoryHandles& operator=(const DirectoryHandles&) = delete;
    ~DirectoryHandles();

    // The open directory at the host path, opened the first time it is asked for; -1
    // with errno set when it cannot be opened.
    int of(const std::string& dir);
    // Forgets the handles whose directory is no longer the one at their path.
    void forgetMoved();

private:
    static constexpr std::size_t maxHandles = 16;
    std::map<std::string, int> fds_;
};

}  // namespace velkor
