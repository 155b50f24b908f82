#include "platform/parallel_flush.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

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

// Each thread takes the next item not yet taken; the threads are made for the batch and
// joined before it returns, so no thread outlives the call.
void flushAll(std::span<FlushItem> items) {
    if (items.size() == 1) {
        items[0].error = flushOne(items[0]);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < items.size(); i = next++) {
            items[i].error = flushOne(items[i]);
        }
    };
    std::vector<std::thread> threads;
    const std::size_t count = std::min(flushThreads, items.size());
    for (std::size_t t = 1; t < count; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones there take the rest
        }
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace velkor
