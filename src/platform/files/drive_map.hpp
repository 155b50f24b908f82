#pragma once
// DOS drive letters mapped onto Linux directories (--drive C:=DIR).

#include <map>
#include <string>
#include <string_view>

namespace velkor {

struct DriveMap {
    std::map<char, std::string> directories;  // upper-case letter -> Linux directory
};

// Adds "C:=DIR" to the map; false when the text is not of that form.
bool addDriveMapping(std::string_view option, DriveMap& map);

}  // namespace velkor
