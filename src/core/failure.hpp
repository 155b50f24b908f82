#pragma once
// The one failure of the program: an operation that cannot do its work raises a Failure
// carrying its failure code, the DOS path and the host's words for it; only the run's
// failure handler catches it, and completes it with what the run was doing, so that the
// failure alone says all that is told of it.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/raise.hpp"
#include "core/run_counters.hpp"
#include "core/run_step.hpp"
#include "core/text.hpp"
#include "platform/files/failure_code.hpp"
#include "platform/files/fs_result.hpp"
#include "platform/files/host_detail.hpp"

namespace velkor {

// What the run was doing when it failed: its step, the configuration in hand (as the
// run names it; empty before the first), whether that file was being opened, and the
// number of the message in hand.
struct FailurePlace {
    RunStep step = RunStep::parameters;
    Text config;
    bool openingConfig = false;
    Text msgNumberText;
};

class Failure : public std::exception {
public:
    // path: the DOS path the failing file operation was given, when there is one.
    explicit Failure(FailureCode code, std::string path = {}, HostDetail detail = {});
    // The failure of a file system's call on path: its code and the host's words for it.
    Failure(const FsResult& result, std::string_view path);
    FailureCode code() const { return code_; }
    int number() const { return numberOf(code_); }
    const std::string& path() const { return path_; }
    // The host's words for it: the host path and the system's reason, when known.
    const HostDetail& detail() const { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // Set for a failure of a body that waited in a batch: the run's counters as they
    // stood when that body was stripped, which the failure is told with.
    const std::optional<RunCounters>& counters() const { return counters_; }
    Failure& withCounters(RunCounters counters) {
        counters_ = std::move(counters);
        return *this;
    }
    // Set by the failure handler when it catches the failure.
    const FailurePlace& place() const { return place_; }
    Failure& at(FailurePlace place) {
        place_ = std::move(place);
        return *this;
    }

private:
    FailureCode code_;
    std::string path_;
    HostDetail detail_;
    std::string message_;
    std::optional<RunCounters> counters_;
    FailurePlace place_;
};

}  // namespace velkor
