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
    parsed.fromRoot = !path.empty() && isSeparator(path.front());
    parsed.endsWithSeparator = !path.empty() && isSeparator(path.back());
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) {
            ++end;
        }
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

std::string truncatedTo83(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return std::string(name.substr(0, 8));
    }
    std::string shortName(name.substr(0, dot < 8 ? dot : 8));
    shortName += '.';
    shortName += name.substr(dot + 1, 3);
    return shortName;
}

bool isDotName(std::string_view name) {
    return name == "." || name == "..";
}

DosPath requestedPath(std::string_view dosPath) {
    DosPath path = parseDosPath(dosPath);
    if (!path.endsWithSeparator && !path.components.empty() && !isDotName(path.components.back())) {
        path.components.back() = truncatedTo83(path.components.back());
    }
    return path;
}

}  // namespace velkor
