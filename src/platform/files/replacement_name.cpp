#include "platform/files/replacement_name.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

namespace velkor {

namespace {

constexpr std::string_view prefix = ".velkor-";
constexpr std::string_view suffix = ".new";
constexpr std::size_t bootTagLength = 8;

// A run of decimal digits without a leading zero, taken off the front of text.
template <typename Number>
bool takeNumber(std::string_view& text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::size_t length = static_cast<std::size_t>(end - text.data());
    if (error != std::errc() || length == 0 || (length > 1 && text.front() == '0')) {
        return false;
    }
    text.remove_prefix(length);
    return true;
}

bool takeDash(std::string_view& text) {
    if (text.empty() || text.front() != '-') {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

bool isBootTag(std::string_view text) {
    return text.size() == bootTagLength &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A small file of /proc whole, or empty.
std::string procFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

bool validPid(unsigned long pid, pid_t& process) {
    process = static_cast<pid_t>(pid);
    return pid != 0 && static_cast<unsigned long>(process) == pid;
}

}  // namespace

// The start is the 22nd field of /proc/<pid>/stat, the 20th after the command's name,
// which ends with the line's last ')'.
std::uint64_t processStart(pid_t process) {
    const std::string stat = procFile("/proc/" + std::to_string(process) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::string_view rest = std::string_view(stat).substr(close + 1);
    for (int field = 3; field < 22; ++field) {
        const std::size_t space = rest.find(' ', 1);
        if (space == std::string_view::npos) {
            return 0;
        }
        rest.remove_prefix(space);
    }
    rest.remove_prefix(1);
    std::uint64_t start = 0;
    return takeNumber(rest, start) ? start : 0;
}

std::string bootTag() {
    std::string tag;
    for (const char c : procFile("/proc/sys/kernel/random/boot_id")) {
        if (std::string_view("0123456789abcdef").find(c) != std::string_view::npos) {
            tag += c;
        }
        if (tag.size() == bootTagLength) {
            return tag;
        }
    }
    return {};
}

ReplacementMaker thisProcessAsMaker() {
    ReplacementMaker maker{::getpid(), 0, {}};
    maker.start = processStart(maker.process);
    maker.boot = bootTag();
    return maker;
}

std::string replacementName(const ReplacementMaker& maker, unsigned long count) {
    if (maker.start == 0 || maker.boot.empty()) {
        return replacementName(maker.process, count);
    }
    return std::string(prefix) + std::to_string(maker.process) + "-" + std::to_string(maker.start) +
           "-" + maker.boot + "-" + std::to_string(count) + std::string(suffix);
}

std::string replacementName(pid_t process, unsigned long count) {
    return std::string(prefix) + std::to_string(process) + "-" + std::to_string(count) +
           std::string(suffix);
}

bool isReplacementName(std::string_view name, ReplacementMaker& maker) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    unsigned long pid = 0;
    unsigned long count = 0;
    ReplacementMaker found;
    if (!takeNumber(name, pid) || !takeDash(name) || !validPid(pid, found.process)) {
        return false;
    }
    std::string_view rest = name;
    if (takeNumber(rest, count) && rest.empty()) {
        maker = found;
        return true;
    }
    if (!takeNumber(name, found.start) || !takeDash(name) || name.size() < bootTagLength + 1 ||
        !isBootTag(name.substr(0, bootTagLength))) {
        return false;
    }
    found.boot = std::string(name.substr(0, bootTagLength));
    name.remove_prefix(bootTagLength);
    if (!takeDash(name) || !takeNumber(name, count) || !name.empty()) {
        return false;
    }
    maker = found;
    return true;
}

bool isReplacementName(std::string_view name, pid_t& process) {
    ReplacementMaker maker;
    if (!isReplacementName(name, maker)) {
        return false;
    }
    process = maker.process;
    return true;
}

}  // namespace velkor
