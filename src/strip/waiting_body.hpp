#pragma once
// A stripped body as it waits in a batch to be put in place: what its entries and its
// index size need, and the run's counters as they stood when it was stripped (a failure
// at it is told with them). BodyBatch gathers them, BatchCommit puts them in place.

#include <cstddef>
#include <cstdint>

#include "core/run_counters.hpp"
#include "msgbase/index_record.hpp"
#include "strip/body_strip.hpp"
#include "strip/report_file.hpp"

namespace velkor {

struct StrippedBody {
    StripOutcome outcome;
    IndexRecord record;
    std::int32_t recordNumber = 0;
    ReportFacts report;
    std::size_t section = 0;  // the search section it was stripped for, from 1
    float scanTop = 0;        // the newest message number of its scan
};

struct WaitingBody {
    StrippedBody body;
    RunCounters counters;
};

}  // namespace velkor
