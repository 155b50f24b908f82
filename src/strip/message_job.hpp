#pragma once
// The work on one selected message: strip its body, correct its index size, write its
// report entry and, with option L, its log entry; in a batch with other messages, or on
// its own.

#include "core/run_state.hpp"
#include "msgbase/selection.hpp"
#include "strip/body_batch.hpp"

namespace velkor {

class StripJob : public MessageHandler {
public:
    // Each body put in place before its hand-over returns.
    explicit StripJob(FileSystem& fs) : own_(fs, BatchLimits{1, 0}), batch_(own_) {}
    // The bodies put in place with the others of the batch.
    StripJob(FileSystem& fs, BodyBatch& batch) : own_(fs, BatchLimits{1, 0}), batch_(batch) {}
    StripJob(const StripJob&) = delete;
    StripJob& operator=(const StripJob&) = delete;

    bool handOver(RunState& run, const HandOver& message) override;
    std::int32_t sizeNow(std::int32_t recordNumber, std::int32_t indexSize) override {
        return batch_.waitingSize(recordNumber).value_or(indexSize);
    }
    void betweenRecords(RunState& run) override { batch_.commitWhenDue(run); }

private:
    BodyBatch own_;
    BodyBatch& batch_;
};

}  // namespace velkor
