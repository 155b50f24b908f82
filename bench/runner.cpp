// Runs a command and appends one line to a file: its wall time, user and system CPU time
// in seconds, its peak resident memory in KiB (from the kernel's resource usage of the
// child alone) and the bytes it wrote (what its write calls handed the kernel, threads
// included: wchar of /proc/PID/io, read while the child is a zombie; -1 where the system
// gives none).
//
//   velkor_runner RESULTFILE COMMAND [ARGUMENTS...]
//
// The command's own output goes where the runner's goes.

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The bytes the exited child's write calls took, before it is waited for.
long long bytesWritten(pid_t child) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0) {
        return -1;
    }
    const std::string path = "/proc/" + std::to_string(child) + "/io";
    std::FILE* io = std::fopen(path.c_str(), "r");
    if (io == nullptr) {
        return -1;
    }
    long long written = -1;
    char line[128];
    while (std::fgets(line, sizeof line, io) != nullptr) {
        if (std::strncmp(line, "wchar:", 6) == 0) {
            written = std::atoll(line + 6);
        }
    }
    std::fclose(io);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: velkor_runner RESULTFILE COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const double start = now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("velkor_runner: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    const long long written = child < 0 ? -1 : bytesWritten(child);
    const double wall = now() - start;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        std::perror("velkor_runner");
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "a");
    if (out == nullptr) {
        std::perror("velkor_runner: result file");
        return 1;
    }
    std::fprintf(out, "%.6f %.6f %.6f %ld %lld\n", wall, seconds(usage.ru_utime),
                 seconds(usage.ru_stime), usage.ru_maxrss, written);
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
