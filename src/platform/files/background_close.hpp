#pragma once
// Closing the old files of a batch's replacements off the scan's path. A body renamed
// over is a file no name leads to any more; its last close frees its blocks, which on
// ext4 takes longer than the rename itself. One thread closes them while the scan goes
// on; one, because closes on several threads only contend for the same block groups.
// What it has not closed yet still counts against the process's limit of open files: the
// run's thread may wait for it to fall behind no further than the limit allows, while the
// thread itself never waits on the run.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace velkor {

class BackgroundClose {
public:
    // The call that closes one descriptor: the host's close, or in the tests one that
    // takes its time, as the last close of a large file does on a busy disk.
    using CloseCall = int (*)(int);
    static int hostClose(int fd);

    explicit BackgroundClose(CloseCall close = hostClose) : close_(close) {}
    BackgroundClose(const BackgroundClose&) = delete;
    BackgroundClose& operator=(const BackgroundClose&) = delete;
    // Closes what is still waiting, then joins the thread.
    ~BackgroundClose();

    // Takes over the descriptors and closes them on the thread (started the first time),
    // without waiting; closes them at once when no thread can be started.
    void closeAll(std::vector<int> descriptors);

    // Waits until no more than backlog of the descriptors handed over are still open: at
    // once when the thread keeps up.
    void waitUntilAtMost(std::size_t backlog);

private:
    void closerLoop();
    void closeEach(const std::vector<int>& descriptors) const;
    void closeCounted(const std::vector<int>& descriptors);

    CloseCall close_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable closed_;  // the unclosed count went down
    std::vector<int> waiting_;
    std::size_t unclosed_ = 0;  // handed over and not closed yet: waiting_ and those taken
    bool stopping_ = false;
    std::thread closer_;
};

}  // namespace velkor
