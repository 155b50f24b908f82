// The file operations of PosixFileSystem: opening a file the name rule finds (or
// creating it as spelled), reading and writing at an offset, its length, closing and
// deleting it.
#include "platform/files/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/files/host_files.hpp"
#include "platform/files/posix_errors.hpp"

namespace velkor {

namespace {

// Descriptors left for everything else a run has open: the index, the configuration,
// the report, the log, the journal, the locks, the directories and the standard streams.
constexpr std::size_t descriptorsKeptFree = 64;

}  // namespace

std::string hardLinksRefused(const struct stat& status) {
    return "it has " + std::to_string(status.st_nlink) +
           " names (hard links); a file written in place must have one";
}

std::size_t PosixFileSystem::replacementsAtOnce() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    const auto open = static_cast<std::size_t>(limit.rlim_cur);
    return open > descriptorsKeptFree + 2 ? (open - descriptorsKeptFree) / 2 : 1;
}

namespace {

std::size_t replacementDescriptorsAllowed() {
    const std::size_t atOnce = PosixFileSystem::replacementsAtOnce();
    return atOnce == SIZE_MAX ? SIZE_MAX : 2 * atOnce;
}

}  // namespace

PosixFileSystem::PosixFileSystem(DriveMap drives, BackgroundClose::CloseCall closeOldFiles)
    : drives_(std::move(drives)),
      listings_(DirectoryListings::throughHandles(
          [this](const std::string& dir) { return directories_.of(dir); })),
      closer_(closeOldFiles),
      replacementDescriptors_(replacementDescriptorsAllowed()),
      maker_(thisProcessAsMaker()),
      superuser_(::geteuid() == 0) {}

FsResult PosixFileSystem::open(std::string_view dosPath, OpenMode mode, FileHandle& file) {
    opened_ = {};
    lastPlain_.reset();
    file.reset();
    Location where;
    const int flags = accessFlags(mode);
    int fd = -1;
    bool created = false;
    if (const FsResult code = locateDirectory(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (const FsResult code = openEntry(where, flags, fd); code != FailureCode::none) {
        return code.detail.known() ? code : failed(code.code, where.path(), opened_.reason);
    }
    if (fd < 0) {
        if (mode == OpenMode::readExisting || mode == OpenMode::readWrite) {
            return failed(FailureCode::fileNotFound, where.path(), "No such file or directory");
        }
        if (const OtherWriter writer = otherWriterOfDirectory(where.dir); writer) {
            return failed(FailureCode::pathFileAccessError, where.path(),
                          "it would be made in " + where.dir + ", which " + writerWords(writer));
        }
        FailureCode code = FailureCode::none;
        const int dirFd = handleOf(where.dir, code);
        if (dirFd < 0) {
            opened_.reason = std::strerror(errno);
        }
        // Made through the directory's handle, never through a link of that name.
        fd = dirFd < 0 ? -1
                       : openPlainFileAt(dirFd, where.name, flags | O_CREAT | O_NOFOLLOW, code,
                                         0666, &opened_);
        if (fd < 0) {
            // A directory that went away under a file being created is a path not found.
            return failed(code == FailureCode::fileNotFound ? FailureCode::pathNotFound : code,
                          where.path(), opened_.reason);
        }
        listings_.added(where.dir, where.name);
        created = true;
    } else if (flags != O_RDONLY && opened_.status.st_nlink != 1) {
        // Written in place, a file with a second name would change under that name too:
        // a file of root's linked into the base, say.
        ::close(fd);
        return failed(FailureCode::pathFileAccessError, where.path(),
                      hardLinksRefused(opened_.status));
    } else if (const FsResult refused =
                   flags == O_RDONLY
                       ? FsResult(FailureCode::none)
                       : refusedUnlessRoots(where.dir, where.path(), fd, opened_.status);
               refused != FailureCode::none) {
        // Written in place by root, a file another user can change would do that user's
        // bidding: its sizes or entries go where the user chose.
        ::close(fd);
        return refused;
    } else if (mode == OpenMode::writeTruncate && ::ftruncate(fd, 0) != 0) {
        // Emptied only now that it is known to be a plain file.
        const FsResult code = failed(lastError(), where.path(), std::strerror(errno));
        ::close(fd);
        return code;
    }
    auto opened = std::make_unique<HostFile>(fd, where.path());
    if (flags == O_RDONLY && !created) {
        opened->setLengthAtOpen(opened_.length);
    }
    file.reset(std::move(opened));
    return FailureCode::none;
}

FsResult PosixFileSystem::readAt(FileHandle& file, std::uint64_t offset, char* buffer,
                                 std::size_t size, std::size_t& got) {
    got = 0;
    if (descriptorOf(file) < 0) {
        return FailureCode::badFileNameOrNumber;  // closed, or not a file of the disk's
    }
    while (got < size) {
        const ssize_t n =
            ::pread(descriptorOf(file), buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(lastError(), file.hostPath(), std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
        // The files opened here are plain files, whose reads come up short only at their
        // end; asking again would only hear so.
        if (got < size) {
            break;
        }
    }
    return FailureCode::none;
}

FsResult PosixFileSystem::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                                  std::size_t size) {
    if (descriptorOf(file) < 0) {
        return FailureCode::badFileNameOrNumber;  // closed, or not a file of the disk's
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(descriptorOf(file), data + done, size - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(lastError(), file.hostPath(), std::strerror(errno));
        }
        if (n == 0) {
            return failed(FailureCode::deviceIoError, file.hostPath(), "nothing could be written");
        }
        done += static_cast<std::size_t>(n);
    }
    return FailureCode::none;
}

FsResult PosixFileSystem::length(FileHandle& file, std::uint64_t& size) {
    HostFile* own = file.as<HostFile>();
    if (own == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    if (const long long known = own->takeLengthAtOpen(); known >= 0) {
        size = static_cast<std::uint64_t>(known);
        return FailureCode::none;
    }
    struct stat info {};
    if (::fstat(descriptorOf(file), &info) != 0) {
        return failed(lastError(), file.hostPath(), std::strerror(errno));
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return FailureCode::none;
}

FsResult PosixFileSystem::close(FileHandle& file) {
    if (!file.isOpen()) {
        return FailureCode::none;
    }
    // Linux releases the descriptor even when close is interrupted; it is not retried.
    const std::string path = file.hostPath();
    std::unique_ptr<OpenFile> own = file.release();
    if (lastPlain_ && !lastPlain_->held && lastPlain_->path == path) {
        lastPlain_->held = std::move(own);  // for its replacement, if one follows
        return FailureCode::none;
    }
    if (::close(static_cast<HostFile*>(own.get())->release()) != 0 && errno != EINTR) {
        return failed(lastError(), path, std::strerror(errno));
    }
    return FailureCode::none;
}

FsResult PosixFileSystem::remove(std::string_view dosPath) {
    lastPlain_.reset();
    Location where;
    if (const FsResult code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (!where.exists) {
        return failed(FailureCode::fileNotFound, where.path(), "No such file or directory");
    }
    FailureCode code = FailureCode::none;
    const int dirFd = handleOf(where.dir, code);
    if (dirFd < 0) {
        return failed(code, where.path(), std::strerror(errno));
    }
    if (::unlinkat(dirFd, where.name.c_str(), 0) != 0) {
        // a directory (EISDIR) or a refusal gives 75
        return failed(lastError(), where.path(), std::strerror(errno));
    }
    listings_.removed(where.dir, where.name);
    return FailureCode::none;
}

// No entry, no such directory on the way, or an entry that is no plain file: not there,
// as plainFileName has it. Any other refusal of the open is a failure.
FsResult PosixFileSystem::openPlainFileIfThere(std::string_view dosPath, FileHandle& file,
                                               bool& found) {
    opened_ = {};
    lastPlain_.reset();
    file.reset();
    found = false;
    Location where;
    int fd = -1;
    bool throughLink = false;
    if (locateDirectory(dosPath, where) != FailureCode::none) {
        return FailureCode::none;
    }
    if (const FsResult code = openEntry(where, O_RDONLY, fd, &throughLink);
        code != FailureCode::none) {
        if (opened_.notPlain || code == FailureCode::pathNotFound) {
            return FailureCode::none;
        }
        return code.detail.known() ? code : failed(code.code, where.path(), opened_.reason);
    }
    if (fd >= 0) {
        auto opened = std::make_unique<HostFile>(fd, where.path());
        opened->setLengthAtOpen(opened_.length);
        file.reset(std::move(opened));
        found = true;
        if (!throughLink) {
            lastPlain_ = OpenedPlain{std::string(dosPath), where.path(), opened_.status, nullptr};
        }
    }
    return FailureCode::none;
}

}  // namespace velkor
