#pragma once
// The work on one selected message: strip its body, correct its index size, write its
// report entry and, with option L, its log entry, all put in place with the other bodies
// of the batch it is given (a batch of one puts each in place before its hand-over
// returns).

#include "core/run_state.hpp"
#include "msgbase/selection.hpp"
#include "strip/body_batch.hpp"

namespace velkor {

class StripJob : public MessageHandler {
public:
    explicit StripJob(BodyBatch& batch) : batch_(batch) {}
    StripJob(const StripJob&) = delete;
    StripJob& operator=(const StripJob&) = delete;

    bool handOver(RunState& run, const HandOver& message) override;
    std::int32_t sizeNow(std::int32_t recordNumber, std::int32_t indexSize) override {
        return batch_.waitingSize(recordNumber).value_or(indexSize);
    }
    void betweenRecords(RunState& run) override { batch_.commitWhenDue(run); }

private:
    BodyBatch& batch_;
};

}  // namespace velkor
