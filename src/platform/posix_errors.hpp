#pragma once
// Linux error numbers turned into the program's failure codes.

namespace velkor {

// 53 file not found, 76 path not found, 64 bad file name, 70 read-only or locked,
// 75 access refused, 61 disk full, 67 too many files, 54 wrong mode, 57 anything else.
int failureCodeForErrno(int error);

}  // namespace velkor
