#include "platform/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host_files.hpp"
#include "platform/posix_errors.hpp"

namespace velkor {

namespace {

constexpr int pathNotFound = 76;
constexpr int fileNotFound = 53;
constexpr int emptyName = 52;
constexpr int badFileName = 64;
constexpr int ioError = 57;

// A mapped drive directory without trailing separators, so that it names the directory
// the same way as the paths built below it.
std::string withoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

bool isDotName(const std::string& name) {
    return name == "." || name == "..";
}

int accessFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::readExisting:
        case OpenMode::readCreate:
            return O_RDONLY;
        case OpenMode::readWriteCreate:
            return O_RDWR;
        case OpenMode::writeCreate:
        case OpenMode::writeTruncate:
            return O_WRONLY;
    }
    return O_RDONLY;
}

// Hands the ways a name is tried directly to stop, in order, until it answers true: as
// spelled, in lower case, in upper case, each spelling once. The other spellings are made
// only when the name as spelled is not there, which is the usual case. Gives whether stop
// answered true.
template <typename Stop>
bool trySpellings(const std::string& component, Stop stop) {
    if (stop(component)) {
        return true;
    }
    if (isDotName(component)) {
        return false;
    }
    const std::string lower = asciiLower(component);
    if (lower != component && stop(lower)) {
        return true;
    }
    const std::string upper = asciiUpper(component);
    return upper != component && upper != lower && stop(upper);
}

// The path as DOS asks for it: a file's name cut to 8.3. A directory's name is cut only
// when no directory has it as spelled (enterDirectory), since the directories above a
// base on Linux often have longer names.
DosPath requestedPath(std::string_view dosPath) {
    DosPath path = parseDosPath(dosPath);
    if (!path.endsWithSeparator && !path.components.empty() && !isDotName(path.components.back())) {
        path.components.back() = truncatedTo83(path.components.back());
    }
    return path;
}

}  // namespace

PosixFileSystem::PosixFileSystem(DriveMap drives, LockPolicy lock)
    : drives_(std::move(drives)), lockPolicy_(lock) {}

int PosixFileSystem::startDirectory(const DosPath& path, std::string& dir) const {
    if (path.drive != 0) {
        const auto it = drives_.directories.find(path.drive);
        if (it == drives_.directories.end() || it->second.empty()) {
            return pathNotFound;
        }
        dir = withoutTrailingSlashes(it->second);
    } else {
        dir = std::string(path.fromRoot ? "/" : ".");
    }
    return 0;
}

int PosixFileSystem::locateDirectory(std::string_view dosPath, Location& where) {
    if (dosPath.empty()) {
        return failed(emptyName, "", "an empty file name");
    }
    if (dosPath.find('\0') != std::string_view::npos) {
        return failed(badFileName, "", "a zero byte in the file name");
    }
    const DosPath path = requestedPath(dosPath);
    std::string start;
    if (const int code = startDirectory(path, start); code != 0) {
        return failed(code, "",
                      std::string("drive ") + path.drive +
                          ": is not mapped to a directory (map it with --drive " + path.drive +
                          ":=DIR)");
    }
    const std::size_t count = path.components.size();
    const std::size_t directories = (path.endsWithSeparator || count == 0) ? count : count - 1;
    std::string key = start;
    for (std::size_t i = 0; i < directories; ++i) {
        key += '\n';
        key += path.components[i];
    }
    where.dir = std::move(start);
    where.walkKey.clear();
    if (const int code = walkDirectories(key, path.components, directories, where); code != 0) {
        return code;
    }
    // A path that names a directory itself ("C:", "MSG\\") stands for its "." entry.
    where.name = directories == count ? std::string(".") : path.components.back();
    where.exists = false;
    return 0;
}

// The directories of a path are walked once; later paths through them take the walked
// path. It is not checked before each use: a lookup that finds its entry through it has
// shown that it still leads to a directory, and one that finds nothing checks it then
// (walkWentStale) and walks again when it no longer does. So the body directory costs
// no extra look-up per file.
int PosixFileSystem::walkDirectories(const std::string& key,
                                     const std::vector<std::string>& components, std::size_t count,
                                     Location& where) {
    if (count == 0) {
        return 0;
    }
    if (const auto it = walked_.find(key); it != walked_.end()) {
        where.dir = it->second;
        where.walkKey = key;
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (const int code = enterDirectory(where.dir, components[i]); code != 0) {
            return failed(code, joinHostPath(where.dir, components[i]), "no such directory");
        }
    }
    if (walked_.size() >= maxWalkedPaths) {
        walked_.clear();
    }
    walked_.emplace(key, where.dir);
    return 0;
}

bool PosixFileSystem::walkWentStale(const Location& where) {
    if (where.walkKey.empty()) {
        return false;
    }
    struct stat info {};
    if (::stat(where.dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return false;
    }
    walked_.erase(where.walkKey);
    return true;
}

int PosixFileSystem::locate(std::string_view dosPath, Location& where) {
    while (true) {
        if (const int code = locateDirectory(dosPath, where); code != 0) {
            return code;
        }
        const int code = findEntry(where.dir, std::string(where.name), where);
        if ((code == 0 && where.exists) || !walkWentStale(where)) {
            return code;
        }
    }
}

int PosixFileSystem::enterDirectory(std::string& dir, const std::string& component) {
    const std::string shortName = isDotName(component) ? component : truncatedTo83(component);
    for (const std::string& name : {component, shortName}) {
        Location entry;
        if (const int code = findEntry(dir, name, entry); code != 0) {
            return code;
        }
        struct stat info {};
        if (entry.exists && ::stat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            dir = entry.path();
            return 0;
        }
        if (shortName == component) {
            break;
        }
    }
    return pathNotFound;
}

// Only when none of the direct spellings is there is the directory read.
int PosixFileSystem::findEntry(const std::string& dir, const std::string& component,
                               Location& where) {
    where.dir = dir;
    where.name = component;
    where.exists = true;
    where.statusKnown = false;
    int code = 0;
    const bool stopped = trySpellings(component, [&](const std::string& spelling) {
        if (::lstat(joinHostPath(dir, spelling).c_str(), &where.status) == 0) {
            where.name = spelling;
            where.statusKnown = true;
            return true;
        }
        if (errno != ENOENT) {
            code = errno == ENOTDIR ? pathNotFound : lastError();
            return true;
        }
        return false;
    });
    if (stopped) {
        return code;
    }
    int error = 0;
    std::string onDisk =
        isDotName(component) ? std::string() : listings_.find(dir, component, error);
    if (error != 0) {
        return failureCodeForErrno(error);
    }
    where.exists = !onDisk.empty();
    if (where.exists) {
        where.name = std::move(onDisk);
    }
    return 0;
}

// Like findEntry, but the spellings are opened straight away, which saves looking each
// one up first. fd is -1 when the directory has no entry of that name.
int PosixFileSystem::openEntry(Location& where, int flags, int& fd) {
    const std::string component = where.name;
    int code = 0;
    const bool stopped = trySpellings(component, [&](const std::string& spelling) {
        fd = openPlainFile(joinHostPath(where.dir, spelling), flags, code, 0666, &openReason_);
        if (fd >= 0) {
            where.name = spelling;
            where.exists = true;
            return true;
        }
        return code != fileNotFound;
    });
    if (stopped) {
        return code;
    }
    int error = 0;
    const std::string onDisk =
        isDotName(component) ? std::string() : listings_.find(where.dir, component, error);
    if (error != 0) {
        return failureCodeForErrno(error);
    }
    if (!onDisk.empty()) {
        fd = openPlainFile(joinHostPath(where.dir, onDisk), flags, code, 0666, &openReason_);
        if (fd >= 0) {
            where.name = onDisk;
            where.exists = true;
            return 0;
        }
        if (code != fileNotFound) {
            return code;
        }
    }
    fd = -1;
    where.exists = false;
    return 0;
}

int PosixFileSystem::hostPath(std::string_view dosPath, std::string& path) {
    Location where;
    const int code = locate(dosPath, where);
    if (code == 0) {
        path = where.path();
    }
    return code;
}

int PosixFileSystem::open(std::string_view dosPath, OpenMode mode, FileHandle& file) {
    detail_.clear();
    file.reset();
    file.setHostPath({});
    Location where;
    const int flags = accessFlags(mode);
    int fd = -1;
    while (true) {
        if (const int code = locateDirectory(dosPath, where); code != 0) {
            return code;
        }
        const int code = openEntry(where, flags, fd);
        if ((code == 0 && fd >= 0) || !walkWentStale(where)) {
            if (code != 0) {
                return failed(code, where.path(), openReason_);
            }
            break;
        }
    }
    if (fd < 0) {
        if (mode == OpenMode::readExisting) {
            return failed(fileNotFound, where.path(), "No such file or directory");
        }
        int code = 0;
        fd = openPlainFile(where.path(), flags | O_CREAT, code, 0666, &openReason_);
        if (fd < 0) {
            // A directory that went away under a file being created is a path not found.
            return failed(code == fileNotFound ? pathNotFound : code, where.path(), openReason_);
        }
        listings_.added(where.dir, where.name);
    } else if (mode == OpenMode::writeTruncate && ::ftruncate(fd, 0) != 0) {
        // Emptied only now that it is known to be a plain file.
        const int code = failed(lastError(), where.path(), std::strerror(errno));
        ::close(fd);
        return code;
    }
    file.reset(fd);
    file.setHostPath(where.path());
    return 0;
}

int PosixFileSystem::readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                            std::size_t& got) {
    detail_.clear();
    got = 0;
    if (!file.isOpen()) {
        return emptyName;
    }
    while (got < size) {
        const ssize_t n =
            ::pread(file.fd(), buffer + got, size - got, static_cast<off_t>(offset + got));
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
    return 0;
}

int PosixFileSystem::writeAt(FileHandle& file, std::uint64_t offset, const char* data,
                             std::size_t size) {
    detail_.clear();
    if (!file.isOpen()) {
        return emptyName;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(file.fd(), data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(lastError(), file.hostPath(), std::strerror(errno));
        }
        if (n == 0) {
            return failed(ioError, file.hostPath(), "nothing could be written");
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixFileSystem::length(FileHandle& file, std::uint64_t& size) {
    detail_.clear();
    if (!file.isOpen()) {
        return emptyName;
    }
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) {
        return failed(lastError(), file.hostPath(), std::strerror(errno));
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int PosixFileSystem::close(FileHandle& file) {
    detail_.clear();
    if (!file.isOpen()) {
        return 0;
    }
    // Linux releases the descriptor even when close is interrupted; it is not retried.
    if (::close(file.release()) != 0 && errno != EINTR) {
        return failed(lastError(), file.hostPath(), std::strerror(errno));
    }
    return 0;
}

int PosixFileSystem::remove(std::string_view dosPath) {
    detail_.clear();
    Location where;
    if (const int code = locate(dosPath, where); code != 0) {
        return code;
    }
    if (!where.exists) {
        return failed(fileNotFound, where.path(), "No such file or directory");
    }
    if (::unlink(where.path().c_str()) != 0) {
        // a directory (EISDIR) or a refusal gives 75
        return failed(lastError(), where.path(), std::strerror(errno));
    }
    listings_.removed(where.dir, where.name);
    return 0;
}

std::string PosixFileSystem::plainFileName(std::string_view dosPath) {
    Location where;
    if (locate(dosPath, where) != 0 || !where.exists) {
        return {};
    }
    // The entry's own status serves unless it is a symbolic link, which is followed.
    struct stat info = where.status;
    if (!where.statusKnown || S_ISLNK(info.st_mode)) {
        if (::stat(where.path().c_str(), &info) != 0) {
            return {};
        }
    }
    return S_ISREG(info.st_mode) ? where.name : std::string();
}

}  // namespace velkor
