/*
 * Splits a path in one pass from left to right, after taking off the drive, and changes letter
 * case by ASCII ranges alone, so the locale plays no part and other bytes stay as they are.
 */
#include "platform/files/dos_path.hpp"

namespace velkor {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

char lowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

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

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = lowerChar(c);
    }
    return lower;
}

std::string asciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = asciiUpper(c);
    }
    return upper;
}

}  // namespace velkor
