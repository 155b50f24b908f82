// The I/O floor of a run: the least a program must do to give the same result as Velkor
// with no options on a generated base, and nothing else. It reads each index record once,
// from the newest down to the first whose message number is not above LAST_MSG, and for
// each selected message (the generator's bitmap says which) reads the body, takes the
// routing lines off its top but the last, writes the new body beside the old one, and
// puts it in place with the same durability steps Velkor takes (flush the file, rename it
// over the body, flush the directory). Then it writes the four bytes of the size field.
//
//   velkor_floor [--no-sync] INDEX BODYDIR SELECTION LAST_MSG
//
// --no-sync leaves out both flushes, to measure what durable replacement costs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "msgbase/index_record.hpp"

namespace {

constexpr auto recordLength = static_cast<std::size_t>(velkor::indexRecordLength);
constexpr auto numberOffset = static_cast<std::size_t>(velkor::msgNumberFieldOffset);
constexpr std::size_t maxBody = 32767;
constexpr int maxRoutingLines = 100;
constexpr const char* tempName = "VELKOR.$$$";

[[noreturn]] void fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "velkor_floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

struct Floor {
    int index = -1;
    int bodyDir = -1;
    bool sync = true;
    std::array<unsigned char, 8192> selected{};
    std::array<char, maxBody + 1> body{};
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

void syncOrFail(const Floor& floor, int fd, const std::string& name) {
    if (floor.sync && ::fsync(fd) != 0) {
        fail("cannot flush", name);
    }
}

void replaceBody(Floor& floor, const std::string& name, std::string_view bytes) {
    const int fd =
        ::openat(floor.bodyDir, tempName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fail("cannot write", tempName);
    }
    syncOrFail(floor, fd, tempName);
    ::close(fd);
    if (::renameat(floor.bodyDir, tempName, floor.bodyDir, name.c_str()) != 0) {
        fail("cannot rename over", name);
    }
    syncOrFail(floor, floor.bodyDir, "body directory");
}

void writeSize(Floor& floor, long recordNumber, std::size_t size) {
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

void stripMessage(Floor& floor, long recordNumber, unsigned number) {
    const std::string name = "BB" + std::to_string(number) + ".MSG";
    const std::size_t size = readBody(floor, name);
    const std::string_view body(floor.body.data(), size);
    const std::size_t keep = originatingLine(body);
    if (keep == std::string_view::npos) {
        return;
    }
    const std::string_view stripped = body.substr(keep);
    replaceBody(floor, name, stripped);
    writeSize(floor, recordNumber, stripped.size());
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
}

}  // namespace

int main(int argc, char** argv) {
    static Floor floor;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "--no-sync") {
        floor.sync = false;
        first = 2;
    }
    if (argc - first != 4) {
        std::fprintf(stderr, "usage: velkor_floor [--no-sync] INDEX BODYDIR SELECTION LAST_MSG\n");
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
