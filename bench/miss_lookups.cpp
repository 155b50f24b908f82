// What looking up a body that is not there costs, beside many that are: the lookups of a
// run whose selected messages have lost their bodies (the BBS deleted them, or MSG_DIR
// names the wrong directory), against as many lookups of bodies that are there.
//
//   velkor_miss_lookups DIR OTHERS LOOKUPS [churn]
//
// Makes the directory DIR/MSG (DIR must exist; MSG must not) with OTHERS bodies
// BB1.MSG to BB<OTHERS>.MSG, then opens, through the program's name rule, LOOKUPS
// bodies that are not there (BB<OTHERS + 1>.MSG on) and then LOOKUPS that are (from
// BB1.MSG on, round again when there are fewer), and prints one line:
//
//   others OTHERS lookups LOOKUPS misses_s SECONDS hits_s SECONDS reads N spellings N
//
// reads: how often the directory was read; spellings: the names looked up on disk in one
// spelling or another to settle a miss. With churn, another writer makes and removes a
// file in the directory as fast as it can while the misses are looked up, overflowing
// the kernel's queue of changes again and again.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

void makeBodies(const std::string& dir, long count) {
    if (::mkdir(dir.c_str(), 0777) != 0) {
        fail("cannot make " + dir);
    }
    for (long n = 1; n <= count; ++n) {
        const std::string path = dir + "/" + bodyName(n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, "R:1\r\nbody\r\n", 11) != 11 || ::close(fd) != 0) {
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
    velkor::PosixFileSystem files(velkor::DriveMap{{{'C', base}}});
    // The first miss reads the directory (and begins the kernel's watch on it).
    (void)timeLookups(files, others + lookups + 1, 1, others, false);
    std::atomic<bool> done = false;
    std::thread writer;
    if (churn) {
        writer = std::thread([&] {
            const std::string path = base + "/MSG/churn";
            while (!done) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
                if (fd >= 0) {
                    ::close(fd);
                }
                ::unlink(path.c_str());
            }
        });
    }
    const double misses = timeLookups(files, others + 1, lookups, others, false);
    done = true;
    if (writer.joinable()) {
        writer.join();
    }
    const double hits = others == 0 ? 0.0 : timeLookups(files, 1, lookups, others, true);
    std::printf("others %ld lookups %ld misses_s %.3f hits_s %.3f reads %zu spellings %zu\n",
                others, lookups, misses, hits, files.directoryReads(), files.spellingLookups());
    return 0;
}
