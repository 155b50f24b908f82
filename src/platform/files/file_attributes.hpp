#pragma once
// What a replaced file carries over to its replacement: owner, group, mode and every
// extended attribute (the access lists are the system.posix_acl_* attributes), as a
// copy that preserves all would have them.

#include <sys/stat.h>

#include <string>

#include "platform/files/failure_code.hpp"

namespace velkor {

// What is known of the extended attributes a replacement is made with in its directory
// (a default access list of the directory, a security label): once one replacement made
// there has none, the others made there in the same batch have none either, and their
// own list is not read.
enum class FreshAttributes { unknown, none };

// Gives the open replacement fd (with status own) everything the file at path (with status
// from) has.
// FailureCode::none, or the failure code with the cause in detail; then the replacement must not
// take the file's place.
FailureCode carryAttributes(int fd, const struct stat& own, const std::string& path,
                            const struct stat& from, FreshAttributes& fresh, std::string& detail,
                            bool& metadataSet);

// Whether the permission bits let the run's user write the file, as DOS keeps a
// read-only file: for the superuser, when any write bit is set.
bool writableByRun(const std::string& path, const struct stat& status, bool superuser);

}  // namespace velkor
