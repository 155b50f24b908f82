#pragma once
// Where text appended to a file begins: at the first end-of-file mark (byte 26) among
// the file's last bytes, as DOS programs append, or else at the end of the file.

#include <cstdint>
#include <string>

namespace velkor {

inline constexpr char endOfFileMark = 26;
// How far back from the end of the file an end-of-file mark is looked for.
inline constexpr std::uint64_t appendSearchSpan = 128;

// Where the next append begins in a file whose bytes from base on are image (the last
// appendSearchSpan bytes at least): at the first end mark among its last bytes, or at
// its end.
inline std::uint64_t appendPosition(const std::string& image, std::uint64_t base) {
    const std::uint64_t size = base + image.size();
    const std::uint64_t from = size > appendSearchSpan ? size - appendSearchSpan : 0;
    const std::size_t mark = image.find(endOfFileMark, static_cast<std::size_t>(from - base));
    return mark == std::string::npos ? size : base + mark;
}

}  // namespace velkor
