#pragma once
// DOS paths taken apart: an optional drive letter, a leading separator, and the name
// components between "\" or "/" separators; and ASCII case, which a DOS name is matched
// without regard to (the name rule itself is in name_rule.hpp).

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct DosPath {
    char drive = 0;                       // upper-case drive letter, 0 when the path names none
    bool fromRoot = false;                // the path (after the drive) begins with a separator
    std::vector<std::string> components;  // the non-empty names, in order
    bool endsWithSeparator = false;       // the last name is a directory

    // How many of the names, from the first, are directories to walk: all of them when
    // the path ends with a separator, else all but the last.
    std::size_t directoryCount() const {
        return endsWithSeparator || components.empty() ? components.size() : components.size() - 1;
    }
};

DosPath parseDosPath(std::string_view path);

}  // namespace velkor
