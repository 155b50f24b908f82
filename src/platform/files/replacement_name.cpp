/*
 * Writes a process id and a count into a file name between a fixed prefix and suffix, and parses
 * such a name back strictly. The parser shares both constants with the writer, so changing either
 * leaves files already on disk unrecognised.
 */
#include "platform/files/replacement_name.hpp"

#include <charconv>

namespace velkor {

namespace {

constexpr std::string_view prefix = ".velkor-";
constexpr std::string_view suffix = ".new";

// A run of decimal digits without a leading zero, taken off the front of text.
bool takeNumber(std::string_view& text, unsigned long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::size_t length = static_cast<std::size_t>(end - text.data());
    // Refuses 007, an empty run and a number that overflows unsigned long.
    if (error != std::errc() || length == 0 || (length > 1 && text.front() == '0')) {
        return false;
    }
    text.remove_prefix(length);
    return true;
}

}  // namespace

std::string replacementName(pid_t process, unsigned long count) {
    return std::string(prefix) + std::to_string(process) + "-" + std::to_string(count) +
           std::string(suffix);
}

bool isReplacementName(std::string_view name, pid_t& process) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    unsigned long pid = 0;
    unsigned long count = 0;
    if (!takeNumber(name, pid) || name.empty() || name.front() != '-') {
        return false;
    }
    name.remove_prefix(1);
    if (!takeNumber(name, count) || !name.empty() || pid == 0) {
        return false;
    }
    process = static_cast<pid_t>(pid);
    // With a 64-bit unsigned long, 4294967297 narrows to 1 and fails this comparison; process has
    // been overwritten even then.
    return static_cast<unsigned long>(process) == pid;
}

}  // namespace velkor
