// The closing thread's backlog: a wait for it to fall behind by no more than n ends with
// no more than n of the descriptors handed over still open, however long each close takes,
// and the thread closes the rest by the time it is joined.
#include "platform/files/background_close.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace velkor {
namespace {

// Takes its time before it closes: what is counted as closed must be closed.
int slowClose(int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ::close(fd);
}

std::size_t stillOpen(const std::vector<int>& descriptors) {
    std::size_t open = 0;
    for (const int fd : descriptors) {
        open += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    }
    return open;
}

TEST(BackgroundCloseTest, AWaitEndsWithNoMoreThanTheBacklogStillOpen) {
    for (const std::size_t backlog : {0U, 7U, 30U}) {
        std::vector<int> descriptors;
        for (int i = 0; i < 30; ++i) {
            descriptors.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            ASSERT_GE(descriptors.back(), 0);
        }
        {
            BackgroundClose closer(slowClose);
            // Two hand-overs, the second while the first is still being closed.
            closer.closeAll({descriptors.begin(), descriptors.begin() + 10});
            closer.closeAll({descriptors.begin() + 10, descriptors.end()});
            closer.waitUntilAtMost(backlog);
            EXPECT_LE(stillOpen(descriptors), backlog) << "backlog " << backlog;
        }
        EXPECT_EQ(stillOpen(descriptors), 0U) << "backlog " << backlog;
    }
}

}  // namespace
}  // namespace velkor
