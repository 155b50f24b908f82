#include "in_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include <gtest/gtest.h>

#include "run/velkor_main.hpp"

namespace velkor::test {

namespace {

// Standard output or error into a file for as long as it lives.
class CaughtDescriptor {
public:
    CaughtDescriptor(int fd, const std::string& path) : fd_(fd), saved_(::dup(fd)) {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(file, 0) << path;
        EXPECT_EQ(::dup2(file, fd_), fd_);
        ::close(file);
    }
    CaughtDescriptor(const CaughtDescriptor&) = delete;
    CaughtDescriptor& operator=(const CaughtDescriptor&) = delete;
    ~CaughtDescriptor() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }

private:
    int fd_;
    int saved_;
};

void flushStandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

}  // namespace

HostStateKept::HostStateKept(const std::string& dir)
    : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
    EXPECT_EQ(::chdir(dir.c_str()), 0) << dir;
}

HostStateKept::~HostStateKept() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR2}) {
        sigaddset(&stops, signal);
    }
    const timespec now{0, 0};
    while (::sigtimedwait(&stops, nullptr, &now) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    EXPECT_EQ(::fchdir(home_), 0);
    ::close(home_);
}

ProgramResult inProcess(const std::string& dir, const std::function<int()>& body) {
    const TempDir output;
    ProgramResult result;
    flushStandardStreams();
    {
        const HostStateKept kept(dir);
        const CaughtDescriptor out(1, output.pathOf("out"));
        const CaughtDescriptor err(2, output.pathOf("err"));
        result.status = body();
        flushStandardStreams();
    }
    result.out = output.read("out");
    result.err = output.read("err");
    return result;
}

ProgramResult runInProcess(const std::string& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"velkor"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return inProcess(dir, [&] { return velkorMain(static_cast<int>(words.size()), argv.data()); });
}

}  // namespace velkor::test
