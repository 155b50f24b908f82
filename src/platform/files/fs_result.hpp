#pragma once
// What a call of the file system gives back: the failure code (none when it worked) and,
// for a failure, the host's own words for it (the host path and the system's reason). It
// compares equal to its code, so that a caller who needs only the code asks for it alone.

#include <ostream>
#include <utility>

#include "platform/files/failure_code.hpp"
#include "platform/files/host_detail.hpp"

namespace velkor {

struct FsResult {
    FailureCode code = FailureCode::none;
    HostDetail detail;

    FsResult() = default;
    // A code alone: the host had no words of its own for it.
    FsResult(FailureCode failure, HostDetail words = {})
        : code(failure), detail(std::move(words)) {}

    bool ok() const { return code == FailureCode::none; }
    friend bool operator==(const FsResult& result, FailureCode failure) {
        return result.code == failure;
    }
};

inline std::ostream& operator<<(std::ostream& out, const FsResult& result) {
    out << result.code;
    if (result.detail.known()) {
        out << " (" << result.detail.hostPath << ": " << result.detail.reason << ")";
    }
    return out;
}

// How lockBase went, with the host's words: the cause when the file cannot be locked, the
// processes that hold it ("process 1234") when another run holds it and they are known.
enum class LockOutcome { taken, heldByAnother, cannotLock };

struct LockResult {
    LockOutcome outcome = LockOutcome::taken;
    HostDetail detail;

    LockResult() = default;
    LockResult(LockOutcome how, HostDetail words = {}) : outcome(how), detail(std::move(words)) {}

    friend bool operator==(const LockResult& result, LockOutcome how) {
        return result.outcome == how;
    }
};

}  // namespace velkor
