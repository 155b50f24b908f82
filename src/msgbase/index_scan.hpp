#pragma once
// The scan of the message index from its last record down to record 2.

#include "config/strip_config.hpp"
#include "core/run_state.hpp"
#include "msgbase/selection.hpp"

namespace velkor {

// Sets scan.newestMsg to lastMsg, then judges the records newest first until the rules
// stop the scan or record 2 has been judged. Closes all files.
void scanMessageIndex(RunState& run, const StripConfig& config, ScanState& scan,
                      MessageHandler& handler);

}  // namespace velkor
