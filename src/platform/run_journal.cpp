/*
 * Keeps a record on disk of file replacements under way and, at the next start, finishes or tidies
 * what a killed run left behind. The calls go start, then recordIntents before a batch and
 * clearIntents after it, then finish; while fd_ is -1 the last three do nothing. start decodes the
 * old bytes, hands each intent to healIntent, sweeps the leftover directories and only then cuts
 * the journal back to its bare header. putIntentLine and decodeIntent must agree field for field,
 * and a checksum over the intent lines makes a torn write read as idle, so the intents count all
 * together or not at all.
 */
#include "platform/run_journal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <span>

#include "platform/directory_listings.hpp"
#include "platform/host_files.hpp"
#include "platform/replacement_name.hpp"

namespace velkor {

namespace {

// decodeJournal compares this text exactly, so a journal with a different first line is foreign
// and start refuses it with EEXIST instead of overwriting it.
constexpr std::string_view header = "VELKOR JOURNAL 1\n";
constexpr std::string_view intentMark = "intent ";
constexpr std::string_view checkMark = "check ";
// Must equal the number of fields putIntentLine writes, since decodeIntent takes exactly this many
// before it expects the line feed.
constexpr int fieldCount = 9;

// Each byte is mixed in before the multiplication, so the order of the bytes counts as well as
// their values. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended,
// which would make the result depend on the platform's char. The product wraps modulo 2^64.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Lower-case digits without leading zeros, so 255 gives "ff". decodeJournal compares this text
// rather than parsing it, so the form must stay the same. A 64-bit value needs at most 16 digits.
std::string hexOf(std::uint64_t value) {
    char text[17] = {};
    const auto [end, error] = std::to_chars(text, text + 16, value, 16);
    (void)error;
    return std::string(text, end);
}

// A field as its length, a colon and its bytes, so that any bytes of a path fit.
void putField(std::string& out, std::string_view field) {
    char length[24];
    const auto end = std::to_chars(length, length + sizeof length, field.size()).ptr;
    out.append(length, end);
    out += ':';
    out += field;
    out += ' ';
}

// A number as a field: its decimal digits.
void putNumberField(std::string& out, std::uint64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    putField(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Takes one field off the front of in, which is left untouched on failure. For "3:abc 2:xy " the
// length is 3 after one digit, the colon is at index 1 and the closing space at index 5; six
// characters are removed and "2:xy " remains. The bytes inside the field are not looked at, so
// colons, spaces and line feeds may stand there.
bool takeField(std::string_view& in, std::string& field) {
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), length);
    const std::size_t digits = static_cast<std::size_t>(end - in.data());
    if (error != std::errc() || digits == 0 || digits >= in.size() || in[digits] != ':' ||
        in.size() - digits - 1 < length + 1 || in[digits + 1 + length] != ' ') {
        return false;
    }
    field.assign(in.substr(digits + 1, length));
    in.remove_prefix(digits + 2 + length);
    return true;
}

// The whole text must be digits, and the value must survive the cast to Number. A number too wide
// for the field's type is refused, not cut down to a different device or inode.
template <typename Number>
bool numberOf(const std::string& text, Number& value) {
    std::uint64_t wide = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
    value = static_cast<Number>(wide);
    return error == std::errc() && end == text.data() + text.size() &&
           static_cast<std::uint64_t>(value) == wide;
}

// The nine fields of an intent line and its line feed; rest is what follows the line.
bool decodeIntent(std::string_view line, JournalIntent& intent, std::string_view& rest) {
    std::string fields[fieldCount];
    for (std::string& field : fields) {
        if (!takeField(line, field)) {
            return false;
        }
    }
    if (line.empty() || line.front() != '\n') {
        return false;
    }
    // line is a copy of the caller's view, so decodeJournal may pass the same variable as source
    // and as rest.
    rest = line.substr(1);
    intent.target = fields[0];
    intent.temp = fields[3];
    intent.patchFile = fields[4];
    intent.patch = fields[6];
    intent.guard = fields[8];
    return numberOf(fields[1], intent.device) && numberOf(fields[2], intent.inode) &&
           numberOf(fields[5], intent.patchOffset) && numberOf(fields[7], intent.guardOffset);
}

// Appends from the current file position to the end. The size is tested after each block, so
// exactly 1 MiB still passes and anything longer fails, which start reports as an unreadable
// journal.
bool readWholeFile(int fd, std::string& bytes) {
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > (1u << 20)) {
            return false;  // no journal of ours is so long
        }
    }
}

// True only when all size bytes were read: a file that ends earlier counts as a failure. A size of
// 0 succeeds without reading.
bool readAllAt(int fd, std::uint64_t offset, std::string& bytes, std::size_t size) {
    bytes.assign(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// A short write is carried on from where it stopped. A write that makes no progress counts as a
// failure, which keeps the loop from spinning.
bool writeAllAt(int fd, std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Signal 0 delivers nothing and only asks whether the process exists; EPERM means that it does but
// belongs to another user. This process's own number counts as not alive, because at the start of
// a run a leftover bearing it comes from an earlier process with the same number. The sweep must
// therefore come before this run makes replacements of its own.
bool processAlive(pid_t process) {
    return process != ::getpid() && (::kill(process, 0) == 0 || errno == EPERM);
}

// A leftover is removed only when it is a plain file under the pattern's name.
void removeIfLeftover(int dirFd, const char* name) {
    pid_t process = 0;
    if (!isReplacementName(name, process) || processAlive(process)) {
        return;
    }
    // The status is that of the entry itself, so a symbolic link with a matching name is not a
    // plain file and stays.
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
        (void)::unlinkat(dirFd, name, 0);
    }
}

// The order here fixes the indexes decodeIntent uses: target is field 0, temp 3, patchFile 4,
// patch 6 and guard 8, with the numbers between them.
void putIntentLine(std::string& out, const JournalIntent& intent) {
    out += intentMark;
    putField(out, intent.target);
    putNumberField(out, intent.device);
    putNumberField(out, intent.inode);
    putField(out, intent.temp);
    putField(out, intent.patchFile);
    putNumberField(out, intent.patchOffset);
    putField(out, intent.patch);
    putNumberField(out, intent.guardOffset);
    putField(out, intent.guard);
    out += '\n';
}

// The intents of both lists, the first list first, under one check.
std::string encodeJournalOf(std::span<const JournalIntent> first,
                            std::span<const JournalIntent> second) {
    std::string bytes(header);
    if (first.empty() && second.empty()) {
        return bytes;
    }
    for (const std::span<const JournalIntent> intents : {first, second}) {
        for (const JournalIntent& intent : intents) {
            putIntentLine(bytes, intent);
        }
    }
    // The check covers the intent lines without the header, the same span decodeJournal sums after
    // it has removed the header.
    const std::uint64_t check = checksum(std::string_view(bytes).substr(header.size()));
    bytes += checkMark;
    bytes += hexOf(check);
    bytes += '\n';
    return bytes;
}

}  // namespace

std::string encodeJournal(const std::vector<JournalIntent>& intents) {
    return encodeJournalOf(intents, {});
}

// The intent lines run up to the check line, which must check all of them.
JournalState decodeJournal(std::string_view bytes, std::vector<JournalIntent>& intents) {
    intents.clear();
    if (!bytes.starts_with(header)) {
        return JournalState::foreign;
    }
    bytes.remove_prefix(header.size());
    // Searched from the end because a path or patch may itself contain the mark, while the hex
    // digits after the real one cannot.
    const std::size_t checkAt = bytes.rfind(checkMark);
    if (!bytes.starts_with(intentMark) || checkAt == std::string_view::npos ||
        (checkAt > 0 && bytes[checkAt - 1] != '\n')) {
        return JournalState::idle;
    }
    const std::string_view lines = bytes.substr(0, checkAt);
    // The comparison runs to the very end of the bytes, so a cut check line or stray bytes after
    // it also read as idle.
    if (bytes.substr(checkAt) != std::string(checkMark) + hexOf(checksum(lines)) + "\n") {
        return JournalState::idle;
    }
    for (std::string_view rest = lines; !rest.empty();) {
        // A field may hold a line feed, so a line ends where its nine fields do.
        JournalIntent intent;
        if (!rest.starts_with(intentMark) ||
            !decodeIntent(rest.substr(intentMark.size()), intent, rest)) {
            // Intents already decoded are dropped too, so the caller never acts on part of a
            // batch.
            intents.clear();
            return JournalState::idle;
        }
        intents.push_back(std::move(intent));
    }
    return JournalState::intent;
}

// Closes the descriptor but leaves the file in place. A run that ends without finish is thus seen
// as unfinished by the next one.
RunJournal::~RunJournal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int RunJournal::start(const std::string& path, const std::vector<std::string>& leftoverDirs,
                      bool& lastRunUnfinished, std::string& detail) {
    lastRunUnfinished = false;
    path_ = path;
    // There is no O_TRUNC, since the last run's bytes must still be read. O_NOFOLLOW makes the
    // open fail when the last part of the path is a symbolic link.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        detail = std::strerror(errno);
        return errno;
    }
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !readWholeFile(fd, bytes)) {
        detail = "not a journal this program can read";
        ::close(fd);
        return EINVAL;
    }
    std::vector<JournalIntent> intents;
    const JournalState state = bytes.empty() ? JournalState::idle : decodeJournal(bytes, intents);
    if (state == JournalState::foreign) {
        // Not made by this program: left as it is, and the run keeps no journal.
        detail = "not this program's journal; it is left alone";
        ::close(fd);
        return EEXIST;
    }
    fd_ = fd;
    // An empty file, whether just created or left by a kill before its header was written, holds
    // nothing to heal and does not count as an unfinished run.
    lastRunUnfinished = !bytes.empty();
    for (const JournalIntent& intent : intents) {
        healIntent(intent);
    }
    if (lastRunUnfinished) {
        for (const std::string& dir : leftoverDirs) {
            removeLeftoverReplacements(dir);
        }
    }
    // The old intents are overwritten only after the healing, so a kill in the middle of it leaves
    // them for the next run to go through again.
    return writeWhole(encodeJournal({}));
}

// Writes from the start of the file, cuts off what remains of a longer earlier text, then flushes.
// recordIntents relies on the flush: its intents have to reach the disk before the caller renames
// anything.
int RunJournal::writeWhole(const std::string& bytes) {
    if (!writeAllAt(fd_, 0, bytes) || ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) {
        return errno != 0 ? errno : EIO;
    }
    while (::fdatasync(fd_) != 0) {
        if (errno == EINVAL || errno == EROFS) {
            break;  // nothing to flush on such a file system
        }
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// A batch still in current_ was never cleared, so it moves to kept_ and is written ahead of the
// new one. If A is recorded and not cleared and then B is recorded, the journal holds A and B;
// clearIntents then drops B and leaves A. Without a journal the call succeeds and records nothing.
int RunJournal::recordIntents(const std::vector<JournalIntent>& batch) {
    if (fd_ < 0) {
        return 0;
    }
    kept_.insert(kept_.end(), std::make_move_iterator(current_.begin()),
                 std::make_move_iterator(current_.end()));
    current_ = batch;
    return writeWhole(encodeJournalOf(kept_, current_));
}

// Cut back to the intents kept; a kill before this lands only makes the next run write the
// same sizes again.
void RunJournal::clearIntents() {
    if (fd_ < 0 || current_.empty()) {
        return;
    }
    current_.clear();
    const std::string bytes = encodeJournal(kept_);
    // With nothing kept, the new text is just the header that already opens the file, so cutting
    // the file to its 17 bytes is enough and no rewrite or flush is needed.
    if (kept_.empty()) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(bytes.size()));
    } else {
        (void)writeWhole(bytes);
    }
}

void RunJournal::finish() {
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    // Later calls, and the destructor, then find no open journal and do not close the descriptor
    // twice.
    fd_ = -1;
    (void)::unlink(path_.c_str());
}

// The target has the recorded device and inode only once the rename is done. Before it, the patch
// is skipped and just the replacement file is removed; after it, the temp path normally no longer
// exists and the second half finds nothing. Failures are not reported.
void healIntent(const JournalIntent& intent) {
    struct stat info {};
    if (::stat(intent.target.c_str(), &info) == 0 && info.st_dev == intent.device &&
        info.st_ino == intent.inode) {
        const int fd = ::open(intent.patchFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        std::string guard;
        // The guard bytes must still stand at their offset before the patch is written, so a
        // record that has since changed is left alone. An empty guard matches whenever the file
        // opens.
        if (fd >= 0 && readAllAt(fd, intent.guardOffset, guard, intent.guard.size()) &&
            guard == intent.guard && writeAllAt(fd, intent.patchOffset, intent.patch)) {
            (void)::fdatasync(fd);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    pid_t process = 0;
    if (::lstat(intent.temp.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        isReplacementName(baseNameOf(intent.temp), process)) {
        (void)::unlink(intent.temp.c_str());
    }
}

void removeLeftoverReplacements(const std::string& dir) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) {
        return;
    }
    // The descriptor belongs to the stream and is closed with it. Status and removal go through
    // it, so they act on the directory being read even if its path changes meanwhile.
    const int dirFd = ::dirfd(stream);
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] == '.') {
            removeIfLeftover(dirFd, entry->d_name);
        }
    }
    ::closedir(stream);
}

}  // namespace velkor
