#include "platform/files/drive_map.hpp"

#include "platform/ascii_case.hpp"
#include "platform/files/dos_path.hpp"

namespace velkor {

bool addDriveMapping(std::string_view option, DriveMap& map) {
    if (option.size() < 4 || !isAsciiLetter(option[0]) || option[1] != ':' || option[2] != '=') {
        return false;
    }
    map.directories[asciiUpper(option[0])] = std::string(option.substr(3));
    return true;
}

}  // namespace velkor
