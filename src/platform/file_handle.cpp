/*
 * Each handle owns at most one descriptor; destruction and move assignment go through reset, which
 * closes the old one.
 */
#include <unistd.h>

#include "platform/file_system.hpp"

namespace velkor {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        reset(other.release());
        hostPath_ = std::move(other.hostPath_);
    }
    return *this;
}

FileHandle::~FileHandle() {
    reset();
}

int FileHandle::release() {
    const int descriptor = fd_;
    fd_ = -1;
    return descriptor;
}

void FileHandle::reset(int descriptor) {
    // Resetting to the descriptor already held keeps it open.
    if (fd_ >= 0 && fd_ != descriptor) {
        ::close(fd_);
    }
    fd_ = descriptor;
}

}  // namespace velkor
