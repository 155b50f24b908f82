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

// The file replaced: its open descriptor when the run holds it open, else a path to it.
struct AttributeSource {
    int fd = -1;
    std::string path;
};

// Gives the open replacement fd (with status own) everything the file replaced (with status
// from) has.
// FailureCode::none, or the failure code with the cause in detail; then the replacement must not
// take the file's place.
FailureCode carryAttributes(int fd, const struct stat& own, const AttributeSource& source,
                            const struct stat& from, FreshAttributes& fresh, std::string& detail,
                            bool& metadataSet);

// Whether the permission bits let the run's user write the file name in the directory of
// the handle dirFd, as DOS keeps a read-only file: for the superuser, when any write bit
// is set.
bool writableByRun(int dirFd, const std::string& name, const struct stat& status, bool superuser);

}  // namespace velkor
