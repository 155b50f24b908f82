/*
 * Notes the current directory before entering another, since chdir replaces it, and returns there
 * on destruction; failing to enter throws.
 */
#include "support/current_dir.hpp"

#include <unistd.h>

#include <stdexcept>

namespace velkor::test {

CurrentDir::CurrentDir(const std::string& dir) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr || chdir(dir.c_str()) != 0) {
        throw std::runtime_error("cannot enter " + dir);
    }
    previous_ = buffer;
}

CurrentDir::~CurrentDir() {
    // A destructor must not throw, so a failed return is passed over.
    [[maybe_unused]] const int back = chdir(previous_.c_str());
}

}  // namespace velkor::test
