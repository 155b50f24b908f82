#pragma once
// The host's own words for a failure the file system reported: the Linux path it
// concerns (the file, or the directory that was missing) and the system's reason.

#include <string>

namespace velkor {

struct HostDetail {
    std::string hostPath;
    std::string reason;
    bool known() const { return !reason.empty(); }
    void clear() { *this = {}; }
};

}  // namespace velkor
