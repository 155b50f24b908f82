#include "platform/files/lock_holders.hpp"

#include "platform/files/owner_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace velkor {

namespace {

// The words are views into line, so they are valid only as long as its text is. Runs of blanks
// count as one separator, which the padded columns of the table need.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) {
            return words;
        }
        // The last word has no blank after it, so npos is brought down to the line's size; the
        // next search from there finds nothing and ends the loop.
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

template <typename Number>
bool parsed(std::string_view text, Number& value, int base = 10) {
    // The whole text must be a number: "12x" stops early and an empty text is an error, so both
    // are refused.
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && stop == end;
}

// "fe:00:247066": the major and minor device numbers in hexadecimal, then the inode.
bool namesFile(std::string_view field, dev_t device, ino_t inode) {
    const std::size_t first = field.find(':');
    // Without a first colon this search starts at 0 and fails too, so the one test below covers
    // both.
    const std::size_t second = field.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    unsigned long majorNumber = 0;
    unsigned long minorNumber = 0;
    unsigned long long inodeNumber = 0;
    return parsed(field.substr(0, first), majorNumber, 16) &&
           parsed(field.substr(first + 1, second - first - 1), minorNumber, 16) &&
           parsed(field.substr(second + 1), inodeNumber) && majorNumber == major(device) &&
           minorNumber == minor(device) && inodeNumber == inode;
}

// "1: FLOCK  ADVISORY  WRITE 14747 fe:00:247066 0 EOF"; a waiter's line has "->" after
// the number, and a holder outside the reader's pid namespace shows as 0 or -1.
bool holderOf(std::string_view line, dev_t device, ino_t inode, pid_t& holder) {
    const std::vector<std::string_view> words = wordsOf(line);
    // A waiter's "->" takes the place of words[1], which pushes FLOCK to words[2] and fails the
    // comparison. The size test comes first because words[5] is read last.
    return words.size() >= 6 && words[1] == "FLOCK" && parsed(words[4], holder) && holder > 0 &&
           namesFile(words[5], device, inode);
}

bool readWhole(const char* path, std::string& bytes) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[8192];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        // An interrupted read gives -1, which is appended as zero bytes before the loop tries
        // again.
        bytes.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    ::close(fd);
    // Only a read that reached the end counts; after an error, bytes may hold part of the text.
    return got == 0;
}

// What the system tells of a process: its program's name, its user, and whether it is a
// run of velkor (unknown when its program cannot be looked at).
struct Holder {
    pid_t pid = 0;
    std::string name;
    std::string user;
    bool velkor = false;
    bool known = false;
};

Holder holderNamed(pid_t pid) {
    Holder holder;
    holder.pid = pid;
    const std::string proc = "/proc/" + std::to_string(pid);
    if (readWhole((proc + "/comm").c_str(), holder.name)) {
        while (!holder.name.empty() && holder.name.back() == '\n') {
            holder.name.pop_back();
        }
    }
    struct stat status {};
    if (::stat(proc.c_str(), &status) == 0) {
        holder.user = userText(status.st_uid);
    }
    struct stat program {};
    struct stat self {};
    std::vector<char> link(4096);
    const ssize_t n = ::readlink((proc + "/exe").c_str(), link.data(), link.size());
    if (::stat((proc + "/exe").c_str(), &program) == 0 && ::stat("/proc/self/exe", &self) == 0) {
        holder.known = true;
        holder.velkor = program.st_dev == self.st_dev && program.st_ino == self.st_ino;
    }
    if (n > 0) {
        holder.known = true;
        const std::string path(link.data(), static_cast<std::size_t>(n));
        holder.velkor = holder.velkor || path.substr(path.rfind('/') + 1) == "velkor";
    }
    return holder;
}

std::string describedHolder(const Holder& holder) {
    std::string text = "process " + std::to_string(holder.pid);
    std::string words = holder.name;
    if (!holder.user.empty()) {
        words += (words.empty() ? "user " : ", user ") + holder.user;
    }
    if (!words.empty()) {
        text += " (" + words + ")";
    }
    if (holder.known && !holder.velkor) {
        text += ", which is not a run of velkor";
    }
    return text;
}

}  // namespace

std::vector<pid_t> flockHoldersIn(std::string_view locks, dev_t device, ino_t inode) {
    std::vector<pid_t> holders;
    while (!locks.empty()) {
        const std::size_t end = std::min(locks.find('\n'), locks.size());
        pid_t holder = 0;
        if (holderOf(locks.substr(0, end), device, inode, holder)) {
            holders.push_back(holder);
        }
        // A last line without a newline has end equal to the size, and end + 1 would go past it.
        locks.remove_prefix(std::min(end + 1, locks.size()));
    }
    // A process can appear on several lines for one file, and unique drops only neighbours, so the
    // sort must come first.
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return holders;
}

std::vector<pid_t> flockHoldersOf(int fd) {
    struct stat status {};
    std::string locks;
    if (::fstat(fd, &status) != 0 || !readWhole("/proc/locks", locks)) {
        return {};
    }
    return flockHoldersIn(locks, status.st_dev, status.st_ino);
}

std::string processesText(const std::vector<pid_t>& processes) {
    if (processes.empty()) {
        return {};
    }
    std::string text = processes.size() == 1 ? "process " : "processes ";
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (i > 0) {
            // For 12, 34 and 56, the second id gets ", " before it and the third, being last, "
            // and ".
            text += i + 1 == processes.size() ? " and " : ", ";
        }
        text += std::to_string(processes[i]);
    }
    return text;
}

}  // namespace velkor

namespace velkor {

std::string heldByText(const std::vector<pid_t>& processes) {
    if (processes.empty()) {
        return "held by another process, which the system does not name";
    }
    std::vector<Holder> holders;
    bool allVelkor = true;
    for (const pid_t pid : processes) {
        holders.push_back(holderNamed(pid));
        allVelkor = allVelkor && holders.back().known && holders.back().velkor;
    }
    if (allVelkor) {
        return std::string(processes.size() == 1 ? "held by another run of velkor ("
                                                 : "held by other runs of velkor (") +
               processesText(processes) + ")";
    }
    std::string text = "held by ";
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (i > 0) {
            text += i + 1 == holders.size() ? " and " : "; ";
        }
        text += describedHolder(holders[i]);
    }
    return text;
}

}  // namespace velkor
