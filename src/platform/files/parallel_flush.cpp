#include "platform/files/parallel_flush.hpp"

#include "platform/files/descriptor_flush.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace velkor {

namespace {

int flushOne(const FlushItem& item) {
    return flushDescriptor(item.fd, item.metadata);
}

// Starts the writing of a file's dirty pages without waiting for it: 0, or the errno of
// a write that fails at once. A descriptor whose pages cannot be written this way (a pipe,
// a file system without the call) is left to its flush.
int startWriting(const FlushItem& item) {
    if (::sync_file_range(item.fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0) {
        return 0;
    }
    if (errno == EINVAL || errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EINTR) {
        return 0;
    }
    return errno;
}

}  // namespace

FlushPool::~FlushPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
}

void FlushPool::flushAll(std::span<FlushItem> items) {
    if (items.size() <= 1) {
        for (FlushItem& item : items) {
            item.error = flushOne(item);
        }
        return;
    }
    // One thread hands the whole batch's pages to the device first, in scan order, so
    // that the flushes after it mostly wait for them: cheaper in time and CPU than each
    // flushing thread writing its own file's pages in competition with the others.
    for (FlushItem& item : items) {
        item.error = startWriting(item);
    }
    startHelpers(std::min(flushThreads, items.size()) - 1);
    std::unique_lock lock(mutex_);
    items_ = items;
    next_ = 0;
    finished_ = 0;
    ++batch_;
    wake_.notify_all();
    flushTaken(lock);
    done_.wait(lock, [&] { return finished_ == items_.size(); });
    items_ = {};
}

// No more threads to be had is no failure: the ones there take the rest.
void FlushPool::startHelpers(std::size_t wanted) {
    while (helpers_.size() < wanted) {
        try {
            // It waits for the batch after the one counted now, which is the one about to
            // be handed out.
            helpers_.emplace_back([this, seen = batch_] { helperLoop(seen); });
        } catch (const std::system_error&) {
            return;
        }
    }
}

void FlushPool::helperLoop(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
        if (stopping_) {
            return;
        }
        seen = batch_;
        flushTaken(lock);
    }
}

// A helper that wakes only after its batch is done finds nothing left to take.
void FlushPool::flushTaken(std::unique_lock<std::mutex>& lock) {
    while (next_ < items_.size()) {
        FlushItem& item = items_[next_++];
        lock.unlock();
        const int error = item.error != 0 ? item.error : flushOne(item);
        lock.lock();
        item.error = error;
        if (++finished_ == items_.size()) {
            done_.notify_one();
        }
    }
}

}  // namespace velkor
