// What looking up a body that is not there costs, beside many that are: the lookups of a
// run whose selected messages have lost their bodies (the BBS deleted them, or MSG_DIR
// names the wrong directory), against as many lookups of bodies that are there.
//
//   velkor_miss_lookups DIR OTHERS LOOKUPS [churn]
//
// Makes the directory DIR/MSG (DIR must exist; MSG must not) with OTHERS bodies
// BB1.MSG to BB<OTHERS>.MSG (past 50,000, the rest are other names, x<n>, as another
// user may plant them: a body's number has five digits at most), then opens, through the program's
// name rule, LOOKUPS bodies that are not there (from the body after the last on) and then LOOKUPS
// that are (from BB1.MSG on, round again when there are fewer), and prints one line:
//
//   others OTHERS lookups LOOKUPS misses_s SECONDS hits_s SECONDS reads N spellings N
//
// reads: how often the directory was read; spellings: the names looked up on disk in one
// spelling or another to settle a miss. With churn, another writer makes and removes a
// file in the directory 10,000 times before every 500 misses (not timed), overflowing the
// kernel's queue of changes again and again.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/posix_file_system.hpp"

namespace {

using velkor::FailureCode;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "velkor_miss_lookups: %s\n", what.c_str());
    std::exit(1);
}

std::string bodyName(long number) {
    return "BB" + std::to_string(number) + ".MSG";
}

constexpr long maxBodies = 50000;

void makeBodies(const std::string& dir, long count) {
    if (::mkdir(dir.c_str(), 0777) != 0) {
        fail("cannot make " + dir);
    }
    for (long n = 1; n <= count; ++n) {
        const std::string path =
            dir + "/" + (n <= maxBodies ? bodyName(n) : "x" + std::to_string(n));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const bool body = n <= maxBodies;  // the other names are empty files
        if (fd < 0 || (body && ::write(fd, "R:1\r\nbody\r\n", 11) != 11) || ::close(fd) != 0) {
            fail("cannot write " + path);
        }
    }
}

// Seconds taken to open count bodies numbered from first on (cycling through the others
// when hits), each expected to be there or not.
double timeLookups(velkor::PosixFileSystem& files, long first, long count, long others,
                   bool expectFound) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        const long number = expectFound ? 1 + (first - 1 + i) % others : first + i;
        velkor::FileHandle file;
        const velkor::FsResult code =
            files.open("C:\\MSG\\" + bodyName(number), velkor::OpenMode::readExisting, file);
        if (code.code != (expectFound ? FailureCode::none : FailureCode::fileNotFound)) {
            fail("unexpected outcome of the lookup of " + bodyName(number));
        }
        if (file.isOpen() && files.close(file) != FailureCode::none) {
            fail("cannot close " + bodyName(number));
        }
    }
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    return taken.count();
}

// Makes and removes a file times times: twice as many changes for the kernel's queue.
void churnDirectory(const std::string& path, int times) {
    for (int i = 0; i < times; ++i) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool churn = argc == 5 && std::string(argv[4]) == "churn";
    if (argc != 4 && !churn) {
        fail("usage: velkor_miss_lookups DIR OTHERS LOOKUPS [churn]");
    }
    const std::string base = argv[1];
    const long others = std::atol(argv[2]);
    const long lookups = std::atol(argv[3]);
    if (others < 0 || lookups <= 0) {
        fail("OTHERS must be 0 or more, LOOKUPS more than 0");
    }
    makeBodies(base + "/MSG", others);
    const long bodies = std::min(others, maxBodies);
    velkor::PosixFileSystem files(velkor::DriveMap{{{'C', base}}});
    // The first miss reads the directory (and begins the kernel's watch on it).
    (void)timeLookups(files, bodies + lookups + 1, 1, bodies, false);
    double misses = 0;
    if (churn) {
        // Between every 500 misses (not timed), another writer's changes overflow the
        // kernel's queue.
        for (long first = bodies + 1; first <= bodies + lookups; first += 500) {
            churnDirectory(base + "/MSG/churn", 10000);
            misses += timeLookups(files, first, std::min(500L, bodies + lookups + 1 - first),
                                  bodies, false);
        }
    } else {
        misses = timeLookups(files, bodies + 1, lookups, bodies, false);
    }
    const double hits = bodies == 0 ? 0.0 : timeLookups(files, 1, lookups, bodies, true);
    std::printf("others %ld lookups %ld misses_s %.3f hits_s %.3f reads %zu spellings %zu\n",
                others, lookups, misses, hits, files.directoryReads(), files.spellingLookups());
    return 0;
}
