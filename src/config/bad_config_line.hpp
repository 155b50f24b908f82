#pragma once
// A line of a configuration file that the reader passes over and that is neither blank nor
// a comment: the rewrite of the file would drop it without a word, so the file is
// malformed, and the sysop is told which line it is and why.

#include <string>

#include "core/text.hpp"

namespace velkor {

enum class BadLineReason {
    notAKey,              // an unknown word
    tabBeforeKey,         // a key indented with a tab, which is not read as its key
    sectionsKeyInHeader,  // SEARCH, END_SEARCH or a section key among the header lines
    beforeFirstSearch,    // a section key before the first SEARCH line
    headerKeyInSections,  // a header key after the header's fourth key line
    beyondLastSection,    // a SEARCH line beyond the last section a file can hold
    afterEndSearch,       // anything but blanks and comments after END_SEARCH
};

struct BadConfigLine {
    int number = 0;  // counted from 1
    Text text;       // the line as read, without its line end
    BadLineReason reason = BadLineReason::notAKey;
    bool operator==(const BadConfigLine&) const = default;
};

// Whether the reader may pass over the line without a word: nothing but spaces, tabs, CR
// and LF, or a comment (its first byte after leading spaces and tabs is ';').
bool isBlankOrComment(std::string_view line);

// 'line 12: "SERCH" is no key of a configuration file, and a rewrite would drop it; a
// comment begins with ';' (nothing was stripped, and the file is not rewritten)'.
std::string describeBadLine(const BadConfigLine& line);

}  // namespace velkor
