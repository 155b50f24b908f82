#pragma once
// Flushing many files at once: on flash a flush costs milliseconds whatever it carries,
// and the device takes several at a time, so a batch of replacements is flushed by a few
// threads together instead of one after another, once the writing of every file's pages
// has been started.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace velkor {

struct FlushItem {
    int fd = -1;
    bool metadata = false;  // its owner or mode was set: fsync, since fdatasync may not keep it
    int error = 0;          // the errno of a failed flush, 0 when it is on disk
};

inline constexpr std::size_t flushThreads = 8;

// The threads that flush a batch with the caller. They are started at the first batch
// that has work for them and kept for the batches after it (starting them anew for each
// batch costs more than the flushes save on a fast disk), waiting in between; they are
// stopped and joined when the pool goes.
class FlushPool {
public:
    FlushPool() = default;
    FlushPool(const FlushPool&) = delete;
    FlushPool& operator=(const FlushPool&) = delete;
    ~FlushPool();

    // Starts writing every item's pages, then flushes every item, each on its own (a file
    // system that cannot flush counts as done), and returns when all are.
    void flushAll(std::span<FlushItem> items);

private:
    void startHelpers(std::size_t wanted);
    void helperLoop(std::uint64_t seen);
    // Takes items not yet taken until none is left; called with the lock held.
    void flushTaken(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> helpers_;
    std::span<FlushItem> items_;
    std::size_t next_ = 0;
    std::size_t finished_ = 0;
    std::uint64_t batch_ = 0;  // counts the batches handed out, so a helper sees a new one
    bool stopping_ = false;
};

}  // namespace velkor
