#include "strip/body_batch.hpp"

#include <algorithm>
#include <utility>

#include "msgbase/index_file.hpp"
#include "strip/batch_commit.hpp"

namespace velkor {

namespace {

// Room made for a batch's bodies at its first: the default batch whole, a larger one in
// steps as it grows.
constexpr std::size_t reservedBodies = 128;

}  // namespace

void BodyBatch::add(RunState& run, Body body) {
    const Text path = body.outcome.bodyPath;
    FollowUpWrite sizeWrite =
        indexSizeFollowUp(run, body.recordNumber, body.record, body.outcome.newLength);
    if (auto failure = files_.add(path, body.outcome.newBody, std::move(sizeWrite))) {
        throw *failure;
    }
    // What waits holds no more of the body than its entries need: its new bytes are in
    // the replacement, and of the old ones only the lines the log shows.
    body.outcome.newBody.clear();
    body.outcome.newBody.shrink_to_fit();
    if (!run.options.writeLog) {
        body.outcome.bodyCopy.clear();
        body.outcome.bodyCopy.shrink_to_fit();
    }
    if (waiting_.empty()) {
        firstAt_ = run.clock.steadyMilliseconds();
        waiting_.reserve(std::min<std::size_t>(limits_.bodies, reservedBodies));
    }
    sizes_[body.recordNumber] = body.outcome.newLength;
    waiting_.push_back(Waiting{std::move(body), run.counters});
    paths_.insert(path);
    if (waiting_.size() >= std::max<std::size_t>(limits_.bodies, 1)) {
        commit(run);
    }
}

bool BodyBatch::holds(const Text& bodyPath) const {
    return paths_.contains(bodyPath);
}

std::optional<std::int32_t> BodyBatch::waitingSize(std::int32_t recordNumber) const {
    const auto found = sizes_.find(recordNumber);
    return found == sizes_.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
}

void BodyBatch::commitWhenDue(RunState& run) {
    if (!waiting_.empty() && run.clock.steadyMilliseconds() - firstAt_ >= limits_.milliseconds) {
        commit(run);
    }
}

// The batch is emptied first: whatever fails below, no body of it is put in place twice.
void BodyBatch::commit(RunState& run) {
    if (waiting_.empty()) {
        return;
    }
    run.files.closeAll();  // the index the scan reads, before the sizes are written
    std::vector<Waiting> batch = std::exchange(waiting_, {});
    BatchFiles files = std::exchange(files_, BatchFiles(fs_));
    paths_.clear();
    sizes_.clear();
    BatchCommit(run, batch, files).putInPlace();
}

}  // namespace velkor
