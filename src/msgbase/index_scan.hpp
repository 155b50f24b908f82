#pragma once
// The scan of the message index from its last record down to record 2.

#include "config/strip_config.hpp"
#include "core/run_state.hpp"
#include "msgbase/selection.hpp"

namespace velkor {

// Told after each record is judged, with the scan's counts so far.
class ScanWatcher {
public:
    virtual ~ScanWatcher() = default;
    virtual void recordJudged(RunState& run, const ScanState& scan) = 0;
};

// Sets scan.newestMsg to lastMsg, then judges the records newest first until the rules
// stop the scan or record 2 has been judged. Counts from 0 the records judged and the
// messages stripped, and tells the watcher, if any, of each record. Closes all files.
void scanMessageIndex(RunState& run, const StripConfig& config, ScanState& scan,
                      MessageHandler& handler, ScanWatcher* watcher = nullptr);

}  // namespace velkor
