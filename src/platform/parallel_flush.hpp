#pragma once
// Flushing many files at once: on flash a flush costs milliseconds whatever it carries,
// and the device takes several at a time, so a batch of replacements is flushed by a few
// threads together instead of one after another.

#include <cstddef>
#include <span>

namespace velkor {

struct FlushItem {
    int fd = -1;
    bool metadata = false;  // its owner or mode was set: fsync, since fdatasync may not keep it
    int error = 0;          // the errno of a failed flush, 0 when it is on disk
};

inline constexpr std::size_t flushThreads = 8;

// Flushes every item, each on its own (a file system that cannot flush counts as done).
void flushAll(std::span<FlushItem> items);

}  // namespace velkor
