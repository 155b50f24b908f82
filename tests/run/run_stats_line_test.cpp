// The line of figures that ends a run: counts grouped by thousands, sizes in bytes, kB, MB
// and GB with one decimal, words in the singular for one, and a preview's own words.
#include "run/run_stats_line.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(RunStatsLine, TellsTheFiguresInWords) {
    const struct {
        RunStats stats;
        bool preview;
        long long elapsedMs;
        const char* line;
    } cases[] = {
        {{},
         false,
         0,
         "velkor: 0 configurations, 0 messages looked at, 0 stripped, 0 routing lines removed, "
         "0 bytes -> 0 bytes (0 bytes saved), 0 bodies missing, 0.0 s"},
        {{.configurationsDone = 1,
          .messagesLookedAt = 1,
          .messagesStripped = 1,
          .routingLinesRemoved = 1,
          .bytesBefore = 999,
          .bytesAfter = 1,
          .bodiesMissing = 1},
         false,
         49,
         "velkor: 1 configuration, 1 message looked at, 1 stripped, 1 routing line removed, 999 "
         "bytes -> 1 byte (998 bytes saved), 1 body missing, 0.0 s"},
        {{.configurationsDone = 3,
          .messagesLookedAt = 1502,
          .messagesStripped = 812,
          .routingLinesRemoved = 9874,
          .bytesBefore = 4'100'000,
          .bytesAfter = 2'949'999,
          .bodiesMissing = 2},
         false,
         1250,
         "velkor: 3 configurations, 1,502 messages looked at, 812 stripped, 9,874 routing lines "
         "removed, 4.1 MB -> 2.9 MB (1.2 MB saved), 2 bodies missing, 1.3 s"},
        // 999,950 bytes round to 1.0 MB, not 1000.0 kB; a body that grew is said so.
        {{.messagesStripped = 1'234'567, .bytesBefore = 999'950, .bytesAfter = 1'000'049},
         true,
         61'234,
         "velkor: preview, nothing changed: 0 configurations, 0 messages looked at, 1,234,567 "
         "would be stripped, 0 routing lines would go, 1.0 MB -> 1.0 MB (99 bytes more), 0 "
         "bodies missing, 61.2 s"},
        {{.bytesBefore = 12'345'678'901, .bytesAfter = 1'500},
         false,
         0,
         "velkor: 0 configurations, 0 messages looked at, 0 stripped, 0 routing lines removed, "
         "12.3 GB -> 1.5 kB (12.3 GB saved), 0 bodies missing, 0.0 s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runStatsLine(c.stats, c.preview, c.elapsedMs), c.line);
    }
}

}  // namespace
}  // namespace velkor
