#pragma once
// Small steps on Linux paths and descriptors that the file system's rooms share: the
// parent and last name of a host path, opening only plain files, flushing, and following
// symbolic links. Each gives FailureCode::none or the failure code the host condition maps to.

#include <sys/stat.h>

#include <string>
#include <utility>

#include "platform/files/failure_code.hpp"
#include "platform/files/file_system.hpp"

namespace velkor {

// What the file systems on Linux keep of an open file: its descriptor, closed when the
// handle lets go of it.
class HostFile : public OpenFile {
public:
    HostFile(int fd, std::string hostPath) : OpenFile(std::move(hostPath)), fd_(fd) {}
    ~HostFile() override;
    int fd() const { return fd_; }
    // The descriptor, which is then no longer closed here.
    int release() { return std::exchange(fd_, -1); }
    // The length of a file opened for reading, as the open found it: the first length
    // asked for right after the open needs no second look.
    long long takeLengthAtOpen() { return std::exchange(lengthAtOpen_, -1); }
    void setLengthAtOpen(long long length) { lengthAtOpen_ = length; }

private:
    int fd_;
    long long lengthAtOpen_ = -1;
};

// The descriptor of a handle a Linux file system opened; -1 for a closed handle.
int descriptorOf(const FileHandle& file);

// The open(2) access flags of the mode: O_RDONLY, O_RDWR or O_WRONLY (whether a file is
// made, and how, is the caller's).
int accessFlags(OpenMode mode);

// The failure code of the errno the last host call left.
FailureCode lastError();

std::string parentOf(const std::string& path);
std::string baseNameOf(const std::string& path);

// Opens without waiting on a FIFO or device (O_NONBLOCK; it changes nothing for a plain
// file) and keeps only plain files. -1 with the failure code in code otherwise.
// What an open found besides the descriptor: the system's words for a failure, whether
// the entry is there but no plain file, and the length of the file opened.
struct OpenDetails {
    std::string reason;
    bool notPlain = false;
    bool symbolicLink = false;  // refused by O_NOFOLLOW: the name is a symbolic link
    long long length = -1;
    struct stat status {};  // the status of the file opened
};

// name is looked up in the directory of the handle dirFd (openat).
int openPlainFileAt(int dirFd, const std::string& name, int flags, FailureCode& code,
                    int createMode = 0666, OpenDetails* details = nullptr);

// fsync, where the file system can; 0 or the failure code.
FailureCode syncFile(int fd);
FailureCode syncDirectory(const std::string& dir);

// Why a file written in place with more names than one is refused.
std::string hardLinksRefused(const struct stat& status);

// A symbolic link is followed only when root or the run's user owns it, as the kernel
// follows one in a directory that others share: a link another user planted (the BBS's
// user, say) cannot lead the run to a file of root's.
bool linkMayBeFollowed(const struct stat& link);
// Why a link that may not be followed is not: "a symbolic link owned by bbs, ...".
std::string linkNotFollowed(const struct stat& link);

// The path of the entry that path finally stands for after its symbolic links (a link's
// target may itself not exist yet). A link that may not be followed is
// pathFileAccessError, with target the link's own path and refused the reason.
FailureCode followSymlinks(std::string path, std::string& target, std::string* refused = nullptr);

}  // namespace velkor
