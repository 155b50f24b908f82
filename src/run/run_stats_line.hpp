#pragma once
// The one line that ends a run on standard error with what it did: "velkor: 3
// configurations, 1,502 messages looked at, 812 stripped, 9,874 routing lines removed,
// 4.1 MB -> 2.9 MB (1.2 MB saved), 2 bodies missing, 1.3 s". A preview's line says what
// the run would do. The console transcript does not get it.

#include <string>

#include "core/run_state.hpp"
#include "core/run_stats.hpp"

namespace velkor {

std::string runStatsLine(const RunStats& stats, bool preview, long long elapsedMs);
// The line, when the run shows it (RunContext::showStats).
void tellRunStats(RunState& run);

}  // namespace velkor
