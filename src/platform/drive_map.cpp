/*
 * Reads a drive option such as c:=/srv into the map under 'C', a later option for the same letter
 * replacing the earlier one.
 */
#include "platform/drive_map.hpp"

namespace velkor {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool addDriveMapping(std::string_view option, DriveMap& map) {
    // The shortest option accepted is one like c:=/, so c:= without a directory is refused.
    if (option.size() < 4 || !isAsciiLetter(option[0]) || option[1] != ':' || option[2] != '=') {
        return false;
    }
    map.directories[upperLetter(option[0])] = std::string(option.substr(3));
    return true;
}

}  // namespace velkor
