// Runs a command and appends one line to a file: its wall time, user and system CPU time
// in seconds and its peak resident memory in KiB (from the kernel's resource usage of the
// child alone).
//
//   velkor_runner RESULTFILE COMMAND [ARGUMENTS...]
//
// The command's own output goes where the runner's goes.

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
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
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        std::perror("velkor_runner");
        return 1;
    }
    const double wall = now() - start;
    std::FILE* out = std::fopen(argv[1], "a");
    if (out == nullptr) {
        std::perror("velkor_runner: result file");
        return 1;
    }
    std::fprintf(out, "%.6f %.6f %.6f %ld\n", wall, seconds(usage.ru_utime),
                 seconds(usage.ru_stime), usage.ru_maxrss);
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
