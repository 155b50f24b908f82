#pragma once
// The name rule: how a DOS name is matched against the entries of a Linux directory, for
// every file system (the real one, its cached listings, the dry run and the one the tests
// keep in memory). ASCII case does not count; a file's name asked for longer than 8.3 is
// cut to its first eight characters and the first three of its extension; a directory's
// name is cut only when no directory has it as spelled. Of several entries equal to a
// name but for case, the one spelled as asked wins, then the one in lower case, then in
// upper case, else the smallest. "." and ".." are matched only as spelled.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii_case.hpp"
#include "platform/files/dos_path.hpp"
#include "platform/files/fs_result.hpp"

namespace velkor {

// A DOS path no file system looks up, with its failure and the reason: an empty one, or
// one with a zero byte in it; none for any other path.
FsResult unusablePath(std::string_view dosPath);

// The 8.3 form of a name: the part before the first "." cut to 8 characters and the part
// after it cut to 3 ("messages.dat.old" gives "messages.dat").
std::string truncatedTo83(std::string_view name);

// "." or "..".
bool isDotName(std::string_view name);

// The path as DOS asks for it: a file's name cut to 8.3. A directory's name is cut only
// when no directory has it as spelled (see directoryNamesFor), since the directories
// above a base on Linux often have longer names.
DosPath requestedPath(std::string_view dosPath);

// The names a directory of a path is tried under, in order: as spelled, then cut to 8.3
// when that differs. The first that names a directory is entered.
std::vector<std::string> directoryNamesFor(const std::string& component);

// What every entry equal to a name but for ASCII case shares with it, and no other
// entry: its upper case. An entry is one a name may stand for when their keys are equal.
std::string nameKey(std::string_view name);
// Negative, zero or positive as a's key sorts before, with or after b's, without making
// either key: for sorting and searching the names of a large directory.
int compareNameKeys(std::string_view a, std::string_view b);

// Of two entries that match one name and are not spelled as asked, whether entry wins
// over chosen (empty when none is chosen yet): the smallest wins, so that a lookup does
// not depend on the order a directory is read in.
bool winsOver(const std::string& entry, const std::string& chosen);

// Hands the spellings an entry is looked for under directly to stop, in order, until it
// answers true: as spelled, in lower case, in upper case, each spelling once ("." and
// ".." only as spelled). The other spellings are made only when the name as spelled is
// not there, which is the usual case. Gives whether stop answered true; when not, the
// entry is the winner of the entries that match the name (equal keys, winsOver), if
// any, unless the name is "." or "..".
template <typename Stop>
bool trySpellings(const std::string& component, Stop stop) {
    if (stop(component)) {
        return true;
    }
    if (isDotName(component)) {
        return false;
    }
    const std::string lower = asciiLower(component);
    if (lower != component && stop(lower)) {
        return true;
    }
    const std::string upper = asciiUpper(component);
    return upper != component && upper != lower && stop(upper);
}

}  // namespace velkor
