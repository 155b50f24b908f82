// The flush threads are kept from one batch to the next: every batch must come back with
// each item's own outcome, whatever size the batches before it had.
#include "platform/files/parallel_flush.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/temp_dir.hpp"

namespace velkor {
namespace {

TEST(FlushPoolTest, EachBatchGetsEachItemsOwnOutcome) {
    test::TempDir dir;
    const int file = ::open((dir.path() + "/F").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "dirty", 5), 5);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // A file, a descriptor that is no file (its flush fails on its own), and a pipe, which
    // has nothing to flush.
    const int descriptors[] = {file, -1, pipeEnds[1]};
    const int outcomes[] = {0, EBADF, 0};
    FlushPool pool;
    // Sizes below, at and above the number of threads, and one alone after them.
    for (const std::size_t size : {2U, 8U, 40U, 3U, 1U, 17U}) {
        std::vector<FlushItem> items;
        for (std::size_t i = 0; i < size; ++i) {
            items.push_back({descriptors[i % 3], i % 2 == 0, -7});
        }
        pool.flushAll(items);
        for (std::size_t i = 0; i < size; ++i) {
            EXPECT_EQ(items[i].error, outcomes[i % 3]) << "batch " << size << " item " << i;
        }
    }
    ::close(file);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace velkor
