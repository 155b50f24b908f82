#include "platform/consoles/control_bytes.hpp"

namespace velkor {

namespace {

constexpr unsigned char lastControl = 0x1f;
constexpr unsigned char deleteByte = 0x7f;

}  // namespace

std::string escapedControls(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > lastControl && byte != deleteByte) {
            shown.push_back(c);
            continue;
        }
        shown += "\\x";
        shown.push_back(digits[byte >> 4]);
        shown.push_back(digits[byte & 0x0f]);
    }
    return shown;
}

}  // namespace velkor
