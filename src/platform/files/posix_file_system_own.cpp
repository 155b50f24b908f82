// What PosixFileSystem does for the run's journal: flushes, cuts and identities of open
// files, the run's own files by host path, and the replacement files a killed run left.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files/descriptor_flush.hpp"
#include "platform/files/host_files.hpp"
#include "platform/files/owner_names.hpp"
#include "platform/files/posix_errors.hpp"
#include "platform/files/posix_file_system.hpp"
#include "platform/files/replacement_name.hpp"

namespace velkor {

namespace {

// A file of the run's own is made by open(2) itself, unlike a DOS name, which is made as
// spelled once the name rule found no entry.
int ownFileFlags(OpenMode mode) {
    const bool makes = mode != OpenMode::readExisting && mode != OpenMode::readWrite;
    return accessFlags(mode) | (makes ? O_CREAT : 0) |
           (mode == OpenMode::writeTruncate ? O_TRUNC : 0);
}

// A host path as the sysop can find it: relative ones from the current directory.
std::string shownPath(const std::string& hostPath) {
    std::error_code unknown;
    const std::filesystem::path absolute = std::filesystem::absolute(hostPath, unknown);
    return unknown ? hostPath : absolute.lexically_normal().string();
}

// Whether the process that made a replacement file may still run: its number is taken
// by a process that is not this one (a run has made none of its own yet when it looks for
// leftovers), started when it started (when its name says) in the boot it ran in. A
// number that came round to another process, or a boot since, leaves the file a
// leftover; a start that cannot be read keeps it.
bool makerMayRun(const ReplacementMaker& maker, const ReplacementMaker& self) {
    if (maker.process == self.process) {
        return false;
    }
    if (!maker.boot.empty() && !self.boot.empty() && maker.boot != self.boot) {
        return false;
    }
    if (::kill(maker.process, 0) != 0 && errno != EPERM) {
        return false;
    }
    const std::uint64_t start = maker.start == 0 ? 0 : processStart(maker.process);
    return maker.start == 0 || start == 0 || start == maker.start;
}

// A leftover is removed only when it is a plain file under the pattern's name.
void removeIfLeftover(int dirFd, const char* name, const ReplacementMaker& self) {
    ReplacementMaker maker;
    if (!isReplacementName(name, maker) || makerMayRun(maker, self)) {
        return;
    }
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
        (void)::unlinkat(dirFd, name, 0);
    }
}

}  // namespace

FsResult PosixFileSystem::flush(FileHandle& file) {
    if (descriptorOf(file) < 0) {
        return FailureCode::badFileNameOrNumber;  // closed, or not a file of the disk's
    }
    if (const int error = flushDescriptor(descriptorOf(file), false); error != 0) {
        return failed(failureCodeForErrno(error), file.hostPath(), std::strerror(error));
    }
    return FailureCode::none;
}

FsResult PosixFileSystem::truncate(FileHandle& file, std::uint64_t size) {
    if (descriptorOf(file) < 0) {
        return FailureCode::badFileNameOrNumber;  // closed, or not a file of the disk's
    }
    if (::ftruncate(descriptorOf(file), static_cast<off_t>(size)) != 0) {
        return failed(lastError(), file.hostPath(), std::strerror(errno));
    }
    return FailureCode::none;
}

// A replacement's identity is known from when it was made.
FsResult PosixFileSystem::identityOf(FileHandle& file, FileIdentity& identity) {
    if (const Pending* pending = pendingOf(file)) {
        identity = FileIdentity{static_cast<std::uint64_t>(pending->own.st_dev),
                                static_cast<std::uint64_t>(pending->own.st_ino)};
        return FailureCode::none;
    }
    struct stat info {};
    if (descriptorOf(file) < 0) {
        return FailureCode::badFileNameOrNumber;
    }
    if (::fstat(descriptorOf(file), &info) != 0) {
        return failed(lastError(), file.hostPath(), std::strerror(errno));
    }
    identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                            static_cast<std::uint64_t>(info.st_ino)};
    return FailureCode::none;
}

FileVersion PosixFileSystem::versionFrom(const struct stat& status) {
    return FileVersion{FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                    static_cast<std::uint64_t>(status.st_ino)},
                       static_cast<std::uint64_t>(status.st_size),
                       static_cast<std::int64_t>(status.st_ctim.tv_sec),
                       static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
}

FsResult PosixFileSystem::versionOf(FileHandle& file, FileVersion& version) {
    struct stat info {};
    if (descriptorOf(file) < 0) {
        return FailureCode::badFileNameOrNumber;
    }
    if (::fstat(descriptorOf(file), &info) != 0) {
        return failed(lastError(), file.hostPath(), std::strerror(errno));
    }
    version = versionFrom(info);
    return FailureCode::none;
}

FsResult PosixFileSystem::checkOwnFile(FileHandle& file) {
    struct stat info {};
    if (descriptorOf(file) < 0) {
        return FailureCode::badFileNameOrNumber;
    }
    if (::fstat(descriptorOf(file), &info) != 0) {
        return failed(lastError(), file.hostPath(), std::strerror(errno));
    }
    std::string reason;
    if (!S_ISREG(info.st_mode)) {
        reason = "not a plain file";
    } else if (info.st_nlink != 1) {
        reason = hardLinksRefused(info);
    } else if (info.st_uid != ::geteuid()) {
        reason = "it is owned by " + userText(info.st_uid) + ", not by this run's user " +
                 userText(::geteuid());
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "its group or other users may write it";
    } else {
        return FailureCode::none;
    }
    return failed(FailureCode::pathFileAccessError, file.hostPath(), reason);
}

// Through the handle of the file's directory, as every file of the base is opened.
FsResult PosixFileSystem::openHostFile(const std::string& hostPath, OpenMode mode,
                                       FileHandle& file) {
    file.reset();
    FailureCode code = FailureCode::none;
    OpenDetails details;
    const int dirFd = handleOf(parentOf(hostPath), code);
    if (dirFd < 0) {
        return failed(code == FailureCode::fileNotFound ? FailureCode::pathNotFound : code,
                      shownPath(hostPath), std::strerror(errno));
    }
    const int fd = openPlainFileAt(dirFd, baseNameOf(hostPath), ownFileFlags(mode) | O_NOFOLLOW,
                                   code, 0644, &details);
    if (fd < 0) {
        return failed(code, shownPath(hostPath), details.reason);
    }
    if (accessFlags(mode) != O_RDONLY && details.status.st_nlink != 1) {
        ::close(fd);
        return failed(FailureCode::pathFileAccessError, shownPath(hostPath),
                      hardLinksRefused(details.status));
    }
    // What the journal names is written in place: for a run as root, only root's own.
    if (const FsResult refused =
            accessFlags(mode) == O_RDONLY
                ? FsResult(FailureCode::none)
                : refusedUnlessRoots(parentOf(hostPath), shownPath(hostPath), fd, details.status);
        refused != FailureCode::none) {
        ::close(fd);
        return refused;
    }
    file.reset(std::make_unique<HostFile>(fd, shownPath(hostPath)));
    return FailureCode::none;
}

// The removal is flushed with its directory: a journal that came back after a power cut
// would make the next run take this one for unfinished.
// Both through the directory's handle.
FsResult PosixFileSystem::removeHostFile(const std::string& hostPath) {
    const std::string dir = parentOf(hostPath);
    FailureCode code = FailureCode::none;
    const int dirFd = handleOf(dir, code);
    if (dirFd < 0) {
        return failed(code, dir, std::strerror(errno));
    }
    if (::unlinkat(dirFd, baseNameOf(hostPath).c_str(), 0) != 0) {
        return failed(lastError(), hostPath, std::strerror(errno));
    }
    if (const FailureCode synced = syncFile(dirFd); synced != FailureCode::none) {
        return failed(synced, dir, std::strerror(errno));
    }
    return FailureCode::none;
}

void PosixFileSystem::removeLeftoverReplacements(const std::string& hostDir) {
    FailureCode code = FailureCode::none;
    const int handle = handleOf(hostDir, code);
    const int fd = handle < 0 ? -1 : ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = fd < 0 ? nullptr : ::fdopendir(fd);
    if (stream == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    const int dirFd = ::dirfd(stream);
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] == '.') {
            removeIfLeftover(dirFd, entry->d_name, maker_);
        }
    }
    ::closedir(stream);
}

}  // namespace velkor
