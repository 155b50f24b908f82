#pragma once
// Linux error numbers turned into the program's failure codes: the one table every file
// system of the host uses.

#include "platform/files/failure_code.hpp"

namespace velkor {

// fileNotFound, pathNotFound, badFileName (name too long), permissionDenied (read-only or
// locked), pathFileAccessError (access refused, a directory), diskFull, tooManyFiles,
// badFileMode, and deviceIoError for anything else.
FailureCode failureCodeForErrno(int error);

}  // namespace velkor
