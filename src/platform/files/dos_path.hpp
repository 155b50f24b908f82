#pragma once
// DOS paths taken apart: an optional drive letter, a leading separator, and the name
// components between "\" or "/" separators. Also the name rules that a DOS path is
// matched by on a Linux directory: ASCII case does not count, and a name asked for longer
// than 8.3 is cut to its first eight characters and the first three of its extension.

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct DosPath {
    char drive = 0;                       // upper-case drive letter, 0 when the path names none
    bool fromRoot = false;                // the path (after the drive) begins with a separator
    std::vector<std::string> components;  // the non-empty names, in order
    bool endsWithSeparator = false;       // the last name is a directory
};

DosPath parseDosPath(std::string_view path);

bool isAsciiLetter(char c);
char asciiUpper(char c);
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// The 8.3 form of a name: the part before the first "." cut to 8 characters and the part
// after it cut to 3 ("messages.dat.old" gives "messages.dat").
std::string truncatedTo83(std::string_view name);

// "." or "..".
bool isDotName(std::string_view name);
// The path as DOS asks for it: a file's name cut to 8.3. A directory's name is cut only
// when no directory has it as spelled (the file system's walk tries both), since the
// directories above a base on Linux often have longer names.
DosPath requestedPath(std::string_view dosPath);

}  // namespace velkor
