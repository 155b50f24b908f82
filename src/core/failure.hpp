#pragma once
// The one failure of the program: an operation that cannot do its work raises a Failure
// carrying its failure code, and only the run's failure handler catches it.

#include <exception>
#include <string>

#include "platform/host_detail.hpp"

namespace velkor {

enum class FailureCode : int {
    badArgument = 5,
    overflow = 6,
    outOfMemory = 7,
    subscriptOutOfRange = 9,
    textSpaceExhausted = 14,
    badFileNameOrNumber = 52,
    fileNotFound = 53,
    badFileMode = 54,
    fileAlreadyOpen = 55,
    deviceIoError = 57,
    diskFull = 61,
    inputPastEnd = 62,
    badRecordNumber = 63,
    badFileName = 64,
    tooManyFiles = 67,
    deviceUnavailable = 68,
    permissionDenied = 70,
    diskNotReady = 71,
    diskMediaError = 72,
    pathFileAccessError = 75,
    pathNotFound = 76,
};

class Failure : public std::exception {
public:
    // path: the DOS path the failing file operation was given, when there is one.
    explicit Failure(FailureCode code, std::string path = {}, HostDetail detail = {});
    FailureCode code() const { return code_; }
    int number() const { return static_cast<int>(code_); }
    const std::string& path() const { return path_; }
    // The host's words for it: the host path and the system's reason, when known.
    const HostDetail& detail() const { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    FailureCode code_;
    std::string path_;
    HostDetail detail_;
    std::string message_;
};

[[noreturn]] void raise(FailureCode code, std::string path = {}, HostDetail detail = {});

}  // namespace velkor
