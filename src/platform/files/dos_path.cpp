#include "platform/files/dos_path.hpp"

#include "platform/ascii_case.hpp"

namespace velkor {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

DosPath parseDosPath(std::string_view path) {
    DosPath parsed;
    if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) {
        parsed.drive = asciiUpper(path[0]);
        path.remove_prefix(2);
    }
    // Tested after the drive is taken off, so "c:\a" is from the root and "c:a" is not.
    parsed.fromRoot = !path.empty() && isSeparator(path.front());
    parsed.endsWithSeparator = !path.empty() && isSeparator(path.back());
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) {
            ++end;
        }
        // An empty run between separators adds no name: "\a\\b" gives "a" and "b", and an empty
        // path gives none.
        if (end > start) {
            parsed.components.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parsed;
}

}  // namespace velkor
