// The I/O floors of a run: the least a program must do to give the same result as Velkor
// with no options on a generated base, and nothing else, with one of several ways of
// putting the new bodies in place. It reads each index record once, from the newest down
// to the first whose message number is not above LAST_MSG, and for each selected message
// (the generator's bitmap says which) reads the body, takes the routing lines off its top
// but the last, writes the new body beside the old one and puts it in place; then it
// writes the four bytes of the size field.
//
//   velkor_floor [--mode=MODE] [--batch=K] [--threads=T] [--names=SPELLING]
//                INDEX BODYDIR SELECTION LAST_MSG
//
// MODE says how a body is put in place:
//   fsync    flush the new file (fsync), rename it over the body ("floor-fsync")
//   durable  the same, then flush the directory, for every body ("truly durable serial";
//            the default, and the floor the benchmark used before the others)
//   group    batches of K bodies (default 128): all K written beside, flushed (fdatasync)
//            by T threads (default 8), renamed in scan order, the directory flushed once,
//            then their K size fields ("group commit floor")
//   nosync   no flush at all (also --no-sync)
// SPELLING is how the generator spelt the bodies' names: upper (BB<n>.MSG, the default),
// lower (bb<n>.msg) or mixed (Bb<n>.Msg).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "msgbase/index_record.hpp"

namespace {

constexpr auto recordLength = static_cast<std::size_t>(velkor::indexRecordLength);
constexpr auto numberOffset = static_cast<std::size_t>(velkor::msgNumberFieldOffset);
constexpr std::size_t maxBody = 32767;
constexpr int maxRoutingLines = 100;
constexpr const char* tempName = "VELKOR.$$$";

enum class Mode { fsync, durable, group, nosync };

[[noreturn]] void fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "velkor_floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

// A body of a batch written beside the old one and not yet in place.
struct Waiting {
    int fd = -1;
    int error = 0;
    std::string temp;
    std::string name;
    long recordNumber = 0;
    std::size_t size = 0;
};

struct Floor {
    int index = -1;
    int bodyDir = -1;
    Mode mode = Mode::durable;
    std::size_t batch = 128;
    std::size_t threads = 8;
    std::string_view names = "upper";
    std::array<unsigned char, 8192> selected{};
    std::array<char, maxBody + 1> body{};
    std::vector<Waiting> waiting;
    long replaced = 0;
};

void readSelection(Floor& floor, const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, floor.selected.data(), floor.selected.size()) !=
                      static_cast<ssize_t>(floor.selected.size())) {
        fail("cannot read", path);
    }
    ::close(fd);
}

bool isSelected(const Floor& floor, unsigned number) {
    return (floor.selected[number / 8] >> (number % 8) & 1U) != 0;
}

std::size_t readBody(Floor& floor, const std::string& name) {
    const int fd = ::openat(floor.bodyDir, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail("cannot open", name);
    }
    std::size_t size = 0;
    while (size < floor.body.size()) {
        const ssize_t n = ::read(fd, floor.body.data() + size, floor.body.size() - size);
        if (n < 0) {
            fail("cannot read", name);
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return size;
}

// Where the last routing line of the top block starts, or npos when fewer than two.
std::size_t originatingLine(std::string_view body) {
    std::size_t start = 0;
    std::size_t last = std::string_view::npos;
    int lines = 0;
    while (lines < maxRoutingLines && body.substr(start, 2) == "R:") {
        last = start;
        const std::size_t lineFeed = body.find('\n', start);
        start = lineFeed == std::string_view::npos ? body.size() : lineFeed + 1;
        ++lines;
    }
    return lines >= 2 ? last : std::string_view::npos;
}

int writeBeside(const Floor& floor, const char* temp, std::string_view bytes) {
    const int fd = ::openat(floor.bodyDir, temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fail("cannot write", temp);
    }
    return fd;
}

void writeSize(const Floor& floor, long recordNumber, std::size_t size) {
    std::array<char, velkor::sizeFieldWidth> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    const auto at =
        static_cast<off_t>(velkor::indexRecordStart(static_cast<std::int32_t>(recordNumber)) +
                           velkor::sizeFieldOffset);
    if (::pwrite(floor.index, bytes.data(), bytes.size(), at) !=
        static_cast<ssize_t>(bytes.size())) {
        fail("cannot write", "index");
    }
}

// One body at a time: fsync, durable and nosync.
void replaceSerially(Floor& floor, const std::string& name, long recordNumber,
                     std::string_view bytes) {
    const int fd = writeBeside(floor, tempName, bytes);
    if (floor.mode != Mode::nosync && ::fsync(fd) != 0) {
        fail("cannot flush", tempName);
    }
    ::close(fd);
    if (::renameat(floor.bodyDir, tempName, floor.bodyDir, name.c_str()) != 0) {
        fail("cannot rename over", name);
    }
    if (floor.mode == Mode::durable && ::fsync(floor.bodyDir) != 0) {
        fail("cannot flush", "body directory");
    }
    writeSize(floor, recordNumber, bytes.size());
}

// The waiting bodies flushed by up to floor.threads threads, each taking the next one not
// yet taken; the threads are made for the batch and joined before the renames.
void flushWaiting(Floor& floor) {
    std::atomic<std::size_t> next{0};
    const auto work = [&floor, &next] {
        for (std::size_t i = next++; i < floor.waiting.size(); i = next++) {
            floor.waiting[i].error = ::fdatasync(floor.waiting[i].fd) == 0 ? 0 : errno;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t count = std::min(floor.threads, floor.waiting.size());
    for (std::size_t t = 1; t < count; ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

void commitBatch(Floor& floor) {
    if (floor.waiting.empty()) {
        return;
    }
    flushWaiting(floor);
    for (Waiting& w : floor.waiting) {
        if (w.error != 0) {
            errno = w.error;
            fail("cannot flush", w.temp);
        }
        ::close(w.fd);
        if (::renameat(floor.bodyDir, w.temp.c_str(), floor.bodyDir, w.name.c_str()) != 0) {
            fail("cannot rename over", w.name);
        }
    }
    if (::fsync(floor.bodyDir) != 0) {
        fail("cannot flush", "body directory");
    }
    for (const Waiting& w : floor.waiting) {
        writeSize(floor, w.recordNumber, w.size);
    }
    floor.waiting.clear();
}

void replaceInBatch(Floor& floor, const std::string& name, long recordNumber,
                    std::string_view bytes) {
    Waiting w;
    w.temp = "VELKOR" + std::to_string(floor.waiting.size()) + ".$$$";
    w.fd = writeBeside(floor, w.temp.c_str(), bytes);
    w.name = name;
    w.recordNumber = recordNumber;
    w.size = bytes.size();
    floor.waiting.push_back(std::move(w));
    if (floor.waiting.size() >= floor.batch) {
        commitBatch(floor);
    }
}

void stripMessage(Floor& floor, long recordNumber, unsigned number) {
    const std::string digits = std::to_string(number);
    const std::string name = floor.names == "lower"   ? "bb" + digits + ".msg"
                             : floor.names == "mixed" ? "Bb" + digits + ".Msg"
                                                      : "BB" + digits + ".MSG";
    const std::size_t size = readBody(floor, name);
    const std::string_view body(floor.body.data(), size);
    const std::size_t keep = originatingLine(body);
    if (keep == std::string_view::npos) {
        return;
    }
    const std::string_view stripped = body.substr(keep);
    if (floor.mode == Mode::group) {
        replaceInBatch(floor, name, recordNumber, stripped);
    } else {
        replaceSerially(floor, name, recordNumber, stripped);
    }
    ++floor.replaced;
}

void scan(Floor& floor, unsigned lastMsg) {
    struct stat info {};
    if (::fstat(floor.index, &info) != 0) {
        fail("cannot measure", "index");
    }
    std::array<unsigned char, recordLength> record{};
    for (long r = static_cast<long>(info.st_size) / static_cast<long>(recordLength); r >= 2; --r) {
        const auto at = static_cast<off_t>(velkor::indexRecordStart(static_cast<std::int32_t>(r)));
        if (::pread(floor.index, record.data(), record.size(), at) !=
            static_cast<ssize_t>(record.size())) {
            fail("cannot read", "index");
        }
        const unsigned number =
            record[numberOffset] | static_cast<unsigned>(record[numberOffset + 1]) << 8;
        if (number <= lastMsg) {
            break;
        }
        if (isSelected(floor, number)) {
            stripMessage(floor, r, number);
        }
    }
    commitBatch(floor);
}

bool takeCount(std::string_view value, std::size_t& count) {
    char* end = nullptr;
    const std::string text(value);
    const unsigned long n = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || n < 1 || n > 4096) {
        return false;
    }
    count = n;
    return true;
}

bool takeOption(Floor& floor, std::string_view option) {
    if (option == "--no-sync" || option == "--mode=nosync") {
        floor.mode = Mode::nosync;
    } else if (option == "--mode=fsync") {
        floor.mode = Mode::fsync;
    } else if (option == "--mode=durable") {
        floor.mode = Mode::durable;
    } else if (option == "--mode=group") {
        floor.mode = Mode::group;
    } else if (option.starts_with("--batch=")) {
        return takeCount(option.substr(8), floor.batch);
    } else if (option == "--names=upper" || option == "--names=lower" ||
               option == "--names=mixed") {
        floor.names = option.substr(8);
    } else if (option.starts_with("--threads=")) {
        return takeCount(option.substr(10), floor.threads);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    static Floor floor;
    int first = 1;
    while (first < argc && std::string_view(argv[first]).starts_with("--")) {
        if (!takeOption(floor, argv[first])) {
            first = argc + 1;  // usage
            break;
        }
        ++first;
    }
    if (argc - first != 4) {
        std::fprintf(stderr,
                     "usage: velkor_floor [--mode=fsync|durable|group|nosync] [--batch=K] "
                     "[--threads=T] [--names=upper|lower|mixed] INDEX BODYDIR SELECTION "
                     "LAST_MSG\n");
        return 2;
    }
    floor.index = ::open(argv[first], O_RDWR | O_CLOEXEC);
    if (floor.index < 0) {
        fail("cannot open", argv[first]);
    }
    floor.bodyDir = ::open(argv[first + 1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (floor.bodyDir < 0) {
        fail("cannot open", argv[first + 1]);
    }
    readSelection(floor, argv[first + 2]);
    scan(floor, static_cast<unsigned>(std::strtoul(argv[first + 3], nullptr, 10)));
    std::printf("%ld bodies replaced\n", floor.replaced);
    return 0;
}
