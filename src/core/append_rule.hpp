#pragma once
// Where text appended to a file begins: at the first end-of-file mark (byte 26) among
// the file's last bytes, as DOS programs append, or else at the end of the file.

#include <cstdint>

namespace velkor {

inline constexpr char endOfFileMark = 26;
// How far back from the end of the file an end-of-file mark is looked for.
inline constexpr std::uint64_t appendSearchSpan = 128;

}  // namespace velkor
