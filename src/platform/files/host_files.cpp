#include "platform/files/host_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/descriptor_flush.hpp"
#include "platform/files/directory_listings.hpp"
#include "platform/files/owner_names.hpp"
#include "platform/files/posix_errors.hpp"

namespace velkor {

namespace {

constexpr int maxSymlinkHops = 40;

// readlink cuts a long target short without an error, so only a result shorter than the buffer is
// known to be complete. A target of 255 bytes fits the first buffer of 256; one of 256 bytes fills
// it and is read again with 512.
FailureCode readSymlink(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return lastError();
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return FailureCode::none;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

HostFile::~HostFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Also -1 for an open handle whose record is not a HostFile, since the cast in as() then gives
// null.
int descriptorOf(const FileHandle& file) {
    const HostFile* own = file.as<HostFile>();
    return own == nullptr ? -1 : own->fd();
}

int accessFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::readExisting:
        case OpenMode::readCreate:
            return O_RDONLY;
        case OpenMode::readWriteCreate:
        case OpenMode::readWrite:
            return O_RDWR;
        case OpenMode::writeCreate:
        case OpenMode::writeTruncate:
            return O_WRONLY;
    }
    return O_RDONLY;
}

FailureCode lastError() {
    return failureCodeForErrno(errno);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result is never empty for a
// path without a directory part.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// A file to be written is looked at before it is opened: opening a device for writing
// can do something of its own (rewind a tape, say) before any check of the descriptor.
bool plainOrAbsent(int dirFd, const std::string& name, int flags, struct stat& status) {
    if ((flags & O_ACCMODE) == O_RDONLY) {
        return true;
    }
    const int follow = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
    if (::fstatat(dirFd, name.c_str(), &status, follow) != 0) {
        return true;  // the open says what is wrong
    }
    return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
}

}  // namespace

int openPlainFileAt(int dirFd, const std::string& name, int flags, FailureCode& code,
                    int createMode, OpenDetails* details) {
    if (struct stat before{}; !plainOrAbsent(dirFd, name, flags, before)) {
        if (details != nullptr) {
            details->reason = S_ISDIR(before.st_mode) ? "Is a directory" : "not a plain file";
            details->notPlain = true;
        }
        code = FailureCode::pathFileAccessError;
        return -1;
    }
    const int fd = ::openat(dirFd, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                            static_cast<mode_t>(createMode));
    if (fd < 0) {
        // With O_NOFOLLOW a symbolic link is refused, not a path that loops.
        const bool link = (flags & O_NOFOLLOW) != 0 && errno == ELOOP;
        if (details != nullptr) {
            details->reason =
                link ? "a symbolic link where a file of this run's own goes" : std::strerror(errno);
        }
        if (details != nullptr) {
            details->symbolicLink = link;
        }
        code = link ? FailureCode::pathFileAccessError : lastError();
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (details != nullptr) {
            details->reason = S_ISDIR(info.st_mode) ? "Is a directory" : "not a plain file";
            details->notPlain = true;
        }
        code = FailureCode::pathFileAccessError;
        ::close(fd);
        return -1;
    }
    code = FailureCode::none;
    if (details != nullptr) {
        details->length = static_cast<long long>(info.st_size);
        details->status = info;
    }
    return fd;
}

FailureCode syncFile(int fd) {
    return failureCodeForErrno(flushDescriptor(fd, true));
}

// A rename or a new name outlasts a power cut only when the directory holding it is flushed too,
// which flushing the file does not ensure.
FailureCode syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    const FailureCode code = syncFile(fd);
    ::close(fd);
    return code;
}

bool linkMayBeFollowed(const struct stat& link) {
    return link.st_uid == 0 || link.st_uid == ::geteuid();
}

std::string linkNotFollowed(const struct stat& link) {
    const std::string followed =
        ::geteuid() == 0 ? std::string("root's") : "root's and " + userText(::geteuid()) + "'s";
    return "a symbolic link owned by " + userText(link.st_uid) +
           ", which this run does not follow (only links of " + followed + " are)";
}

FailureCode followSymlinks(std::string path, std::string& target, std::string* refused) {
    for (int hop = 0; hop < maxSymlinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = std::move(path);
            return FailureCode::none;
        }
        if (!linkMayBeFollowed(info)) {
            if (refused != nullptr) {
                *refused = linkNotFollowed(info);
            }
            target = std::move(path);
            return FailureCode::pathFileAccessError;
        }
        std::string link;
        if (const FailureCode code = readSymlink(path, link); code != FailureCode::none) {
            return code;
        }
        path = link.front() == '/' ? link : joinHostPath(parentOf(path), link);
    }
    return FailureCode::pathNotFound;
}

}  // namespace velkor
