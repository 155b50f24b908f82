#include "platform/files/background_close.hpp"

#include <unistd.h>

#include <system_error>
#include <utility>

namespace velkor {

int BackgroundClose::hostClose(int fd) {
    return ::close(fd);
}

void BackgroundClose::closeEach(const std::vector<int>& descriptors) const {
    for (const int fd : descriptors) {
        close_(fd);  // a read-only descriptor: nothing is lost when its close fails
    }
}

BackgroundClose::~BackgroundClose() {
    if (closer_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        closer_.join();
    }
    // After the join no other thread touches waiting_, so it is read without the lock.
    closeEach(waiting_);
}

void BackgroundClose::closeAll(std::vector<int> descriptors) {
    if (descriptors.empty()) {
        return;
    }
    if (!closer_.joinable()) {
        try {
            closer_ = std::thread([this] { closerLoop(); });
        } catch (const std::system_error&) {
            closeEach(descriptors);
            return;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        waiting_.insert(waiting_.end(), descriptors.begin(), descriptors.end());
        unclosed_ += descriptors.size();
    }
    wake_.notify_one();
}

void BackgroundClose::waitUntilAtMost(std::size_t backlog) {
    std::unique_lock lock(mutex_);
    closed_.wait(lock, [&] { return unclosed_ <= backlog; });
}

// Each close is counted as it is made, so that a wait ends as soon as enough are closed.
void BackgroundClose::closeCounted(const std::vector<int>& descriptors) {
    for (const int fd : descriptors) {
        close_(fd);  // a read-only descriptor: nothing is lost when its close fails
        {
            const std::lock_guard lock(mutex_);
            --unclosed_;
        }
        closed_.notify_one();
    }
}

// What is waiting when the thread is stopped is closed by the destructor.
void BackgroundClose::closerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        const std::vector<int> taken = std::exchange(waiting_, {});
        lock.unlock();
        closeCounted(taken);
        lock.lock();
    }
}

}  // namespace velkor
