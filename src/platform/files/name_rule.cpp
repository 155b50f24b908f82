#include "platform/files/name_rule.hpp"

#include <algorithm>

#include "platform/ascii_case.hpp"

namespace velkor {

FsResult unusablePath(std::string_view dosPath) {
    if (dosPath.empty()) {
        return FsResult(FailureCode::badFileNameOrNumber, HostDetail{"", "an empty file name"});
    }
    // Host calls take C strings, which end at the first zero byte, so such a path would name a
    // different file.
    if (dosPath.find('\0') != std::string_view::npos) {
        return FsResult(FailureCode::badFileName, HostDetail{"", "a zero byte in the file name"});
    }
    return FailureCode::none;
}

std::string truncatedTo83(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return std::string(name.substr(0, 8));
    }
    // In "longfilename.text" the dot is at 12, so 8 characters are kept and the result is
    // "longfile.tex".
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

std::vector<std::string> directoryNamesFor(const std::string& component) {
    if (isDotName(component)) {
        return {component};
    }
    std::string shortName = truncatedTo83(component);
    if (shortName == component) {
        return {component};
    }
    return {component, std::move(shortName)};
}

std::string nameKey(std::string_view name) {
    return asciiUpper(name);
}

int compareNameKeys(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(asciiUpper(a[i]));
        const auto y = static_cast<unsigned char>(asciiUpper(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The comparison goes by byte value, so "README" wins over "ReadMe".
bool winsOver(const std::string& entry, const std::string& chosen) {
    return chosen.empty() || entry < chosen;
}

}  // namespace velkor
