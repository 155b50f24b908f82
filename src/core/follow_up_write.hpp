#pragma once
// A write that follows a replacement: once the new body has taken its place, its size
// goes into its index record. Journalled before the rename, so that a run killed or cut
// off between the two lets the next run make the write.

#include <cstdint>
#include <string>

namespace velkor {

struct FollowUpWrite {
    std::string dosPath;  // the file written to
    std::uint64_t offset = 0;
    std::string bytes;
    // The bytes the file must still hold at guardOffset for a later run to make the
    // write: the record's message number, so that a record the BBS has moved meanwhile
    // keeps its own size.
    std::uint64_t guardOffset = 0;
    std::string guard;
};

}  // namespace velkor
