#pragma once
// What a run asks of the lock on the base (FileSystem::lockBase).

#include <functional>
#include <string>

namespace velkor {

// How a run shares the base with other runs (see lockBase): a real run alone, previews
// beside each other; and whether it waits for the others to end.
enum class LockMode { exclusive, shared };
struct LockRequest {
    LockMode mode = LockMode::exclusive;
    bool wait = false;        // wait for the lock instead of giving up (--wait)
    double waitSeconds = -1;  // at most so long (--wait=SECONDS); below 0 for no limit
    // Told, once, that the run is about to wait, with the processes that hold the lock
    // ("process 4711", or empty when unknown); none for a wait in silence.
    std::function<void(const std::string& holders)> waiting = {};
};

}  // namespace velkor
