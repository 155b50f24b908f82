#pragma once
// The whole program run in this process, as the host runs it (the lock on the directory,
// the stop signals, the real file system, console and clock), without starting the
// built program: for the tests of what only the host's wiring does.

#include <signal.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_fixture.hpp"

namespace velkor::test {

// What body returns and writes on standard output and error when run in dir, which is the
// current directory meanwhile.
ProgramResult inProcess(const std::string& dir, const std::function<int()>& body);

// velkorMain with the arguments in dir, its standard output and error caught in files;
// the current directory, the descriptors and the signal mask are put back afterwards.
ProgramResult runInProcess(const std::string& dir, const std::vector<std::string>& arguments);

// The signal mask of the thread and its current directory as they were when it was made,
// put back when it goes; a stop signal still pending then is taken first, so that it
// cannot end the test.
class HostStateKept {
public:
    explicit HostStateKept(const std::string& dir);
    HostStateKept(const HostStateKept&) = delete;
    HostStateKept& operator=(const HostStateKept&) = delete;
    ~HostStateKept();

private:
    int home_ = -1;
    sigset_t mask_{};
};

// The program run in this process on a fresh sample base, with the tree as it was before.
class SampleBaseInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        makeSampleBase(dir);
        before = treeOf(dir.path());
    }
    ProgramResult run(const std::vector<std::string>& arguments) {
        return runInProcess(dir.path(), arguments);
    }

    TempDir dir;
    std::map<std::string, std::string> before;
};

}  // namespace velkor::test
