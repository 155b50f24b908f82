#pragma once
// The work on one selected message: strip its body, correct its index size, write its
// report entry and, with option L, its log entry.

#include "msgbase/selection.hpp"

namespace velkor {

class StripJob : public MessageHandler {
public:
    bool handOver(RunState& run, const HandOver& message) override;
};

}  // namespace velkor
