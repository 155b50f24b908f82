#pragma once
// Closing the old files of a batch's replacements off the scan's path. A body renamed
// over is a file no name leads to any more; its last close frees its blocks, which on
// ext4 takes longer than the rename itself. One thread closes them while the scan goes
// on; one, because closes on several threads only contend for the same block groups.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velkor {

class BackgroundClose {
public:
    BackgroundClose() = default;
    BackgroundClose(const BackgroundClose&) = delete;
    BackgroundClose& operator=(const BackgroundClose&) = delete;
    // Closes what is still waiting, then joins the thread.
    ~BackgroundClose();

    // Takes over the descriptors and closes them on the thread (started the first time),
    // without waiting; closes them at once when no thread can be started.
    void closeAll(std::vector<int> descriptors);

private:
    void closerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> waiting_;
    bool stopping_ = false;
    std::thread closer_;
};

}  // namespace velkor
