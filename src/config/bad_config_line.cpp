#include "config/bad_config_line.hpp"

#include <cstdio>

namespace velkor {

namespace {

// The text is shown whole up to this many bytes, then cut with "...".
constexpr std::size_t shownLength = 60;

// The line as it can stand on a terminal: a control byte is shown as \t or \xNN.
std::string shownText(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < shownLength; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 32 || byte == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            shown += hex;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return text.size() > shownLength ? shown + "..." : shown;
}

std::string_view whyBad(BadLineReason reason) {
    switch (reason) {
        case BadLineReason::notAKey:
            return "is no key of a configuration file, and a rewrite would drop it; a comment "
                   "begins with ';'";
        case BadLineReason::tabBeforeKey:
            return "begins with a tab, so its key is not read, and a rewrite would drop it; "
                   "indent a key with spaces only";
        case BadLineReason::sectionsKeyInHeader:
            return "stands among the header lines, where only LAST_MSG, STRIP_SIZE, LEFT_ADDR "
                   "and RIGHT_ADDR are read (the header ends with its fourth key line), and a "
                   "rewrite would drop it";
        case BadLineReason::beforeFirstSearch:
            return "stands before the first SEARCH line, so no search section takes it, and a "
                   "rewrite would drop it";
        case BadLineReason::headerKeyInSections:
            return "is a header key after the header's fourth key line (a key given twice "
                   "counts twice), where it is not read, and a rewrite would drop it";
        case BadLineReason::beyondLastSection:
            return "opens a 51st search section, and a configuration file holds at most 50; a "
                   "rewrite would drop it and all after it";
        case BadLineReason::afterEndSearch:
            return "stands after END_SEARCH, where nothing is read, and a rewrite would drop it; "
                   "a comment begins with ';'";
    }
    return {};
}

}  // namespace

bool isBlankOrComment(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return true;
    }
    const std::size_t start = line.find_first_not_of(" \t");
    return line[start] == ';';
}

std::string describeBadLine(const BadConfigLine& line) {
    return "line " + std::to_string(line.number) + ": \"" + shownText(line.text) + "\" " +
           std::string(whyBad(line.reason)) +
           " (nothing was stripped, and the file is not rewritten)";
}

}  // namespace velkor
