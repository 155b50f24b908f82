#include "platform/parallel_flush.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace velkor {

namespace {

int flushOne(const FlushItem& item) {
    while ((item.metadata ? ::fsync(item.fd) : ::fdatasync(item.fd)) != 0) {
        if (errno == EINVAL || errno == EROFS) {
            return 0;  // a file system that cannot flush has nothing to flush
        }
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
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
        const int error = flushOne(item);
        lock.lock();
        item.error = error;
        if (++finished_ == items_.size()) {
            done_.notify_one();
        }
    }
}

}  // namespace velkor
