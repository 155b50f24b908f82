#pragma once
// The failure codes of the program, from the host layer up: a file system reports one of
// them (none when the call worked), and the run's one failure type carries it. The codes
// are the numbers the console shows ("Error # 75").

#include <ostream>

namespace velkor {

enum class FailureCode : int {
    none = 0,
    badArgument = 5,
    overflow = 6,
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

inline int numberOf(FailureCode code) {
    return static_cast<int>(code);
}

inline std::ostream& operator<<(std::ostream& out, FailureCode code) {
    return out << "failure code " << numberOf(code);
}

}  // namespace velkor
