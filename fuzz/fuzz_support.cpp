/*
 * Gives the fuzz targets their shared directory, input bytes as text and property check.
 */
#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>

namespace velkor::fuzz {

const test::TempDir& scratchDir() {
    static const test::TempDir dir("/dev/shm");
    return dir;
}

std::string bytesOf(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

void check(bool holds, std::string_view what) {
    if (!holds) {
        // A string_view need not end in a null, so its length bounds the print.
        std::fprintf(stderr, "property does not hold: %.*s\n", static_cast<int>(what.size()),
                     what.data());
        std::abort();
    }
}

}  // namespace velkor::fuzz
