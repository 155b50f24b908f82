#pragma once
// Stripped bodies put in place together. On flash a flush costs milliseconds whatever it
// carries, so the bodies the scan strips are written beside their files as it goes and
// put in place in batches: a batch closes at its limit of bodies, or when its first body
// has waited its limit of time (see BatchCommit for the order of its steps). A failure
// for one body of a batch leaves the run exactly as a run that put each body in place
// at once: the bodies before it done, it and those after it untouched, and the failure
// told with the run's counters as they stood at it.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/file_table.hpp"
#include "core/run_state.hpp"
#include "msgbase/index_record.hpp"
#include "strip/batch_files.hpp"
#include "strip/body_strip.hpp"
#include "strip/report_file.hpp"
#include "strip/waiting_body.hpp"

namespace velkor {

class BodyBatch : public PendingWork {
public:
    BodyBatch(FileSystem& fs, BatchLimits limits) : fs_(fs), limits_(limits), files_(fs) {}
    BodyBatch(const BodyBatch&) = delete;
    BodyBatch& operator=(const BodyBatch&) = delete;

    using Body = StrippedBody;
    using Waiting = WaitingBody;

    // Writes the stripped body beside its file, to be put in place with the batch; puts
    // the batch in place when it is full.
    void add(RunState& run, Body body);
    // Whether the body's file has a replacement waiting in the batch.
    bool holds(const Text& bodyPath) const;
    // The new size of the body a waiting replacement holds for the index record.
    std::optional<std::int32_t> waitingSize(std::int32_t recordNumber) const;
    bool empty() const { return waiting_.empty(); }
    // Puts the batch in place when its first body has waited long enough.
    void commitWhenDue(RunState& run);
    void commit(RunState& run) override;

private:
    FileSystem& fs_;
    BatchLimits limits_;
    BatchFiles files_;  // the waiting bodies' new files, never put in place when dropped
    std::vector<Waiting> waiting_;
    std::unordered_set<Text> paths_;  // the body files of waiting_, looked up per message
    std::unordered_map<std::int32_t, std::int32_t> sizes_;  // new sizes by index record
    long long firstAt_ = 0;
};

}  // namespace velkor
