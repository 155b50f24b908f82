#pragma once
// Bytes a terminal would take as commands (the control characters, 0 to 31 and 127),
// shown as text instead: "\x1b" for an escape. A name or a value from the BBS's files
// that reaches a line on a terminal cannot then move its cursor, retitle its window or
// ring its bell; every other byte stays as it is.

#include <string>
#include <string_view>

namespace velkor {

std::string escapedControls(std::string_view text);

}  // namespace velkor
