#pragma once
// ASCII case, the only case the program knows: DOS names, drive letters, the command tail
// and the keys of the parameter and configuration files compare without regard to it.
// Bytes outside A to Z and a to z are left as they are.

#include <string>
#include <string_view>

namespace velkor {

bool isAsciiLetter(char c);
char asciiUpper(char c);
char asciiLower(char c);
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

}  // namespace velkor
