#include "platform/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/posix_errors.hpp"

namespace velkor {

namespace {

constexpr int pathNotFound = 76;
constexpr int fileNotFound = 53;
constexpr int emptyName = 52;
constexpr int badFileName = 64;
constexpr int accessRefused = 75;
constexpr int ioError = 57;
constexpr int maxSymlinkHops = 40;

int lastError() {
    return failureCodeForErrno(errno);
}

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

// Opens without waiting on a FIFO or device (O_NONBLOCK; it changes nothing for a plain
// file) and keeps only plain files. -1 with the failure code in code otherwise.
int openPlainFile(const std::string& path, int flags, int& code) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        // With O_NOFOLLOW a symbolic link is refused, not a path that loops.
        code = ((flags & O_NOFOLLOW) != 0 && errno == ELOOP) ? accessRefused : lastError();
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        code = accessRefused;
        ::close(fd);
        return -1;
    }
    code = 0;
    return fd;
}

int syncFile(int fd) {
    while (::fsync(fd) != 0) {
        if (errno == EINVAL || errno == EROFS) {
            return 0;  // a file system that cannot sync has nothing to flush
        }
        if (errno != EINTR) {
            return lastError();
        }
    }
    return 0;
}

int syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    const int code = syncFile(fd);
    ::close(fd);
    return code;
}

int readSymlink(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return lastError();
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The path of the entry that path finally stands for after its symbolic links (a link's
// target may itself not exist yet).
int followSymlinks(std::string path, std::string& target) {
    for (int hop = 0; hop < maxSymlinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = std::move(path);
            return 0;
        }
        std::string link;
        if (const int code = readSymlink(path, link); code != 0) {
            return code;
        }
        path = link.front() == '/' ? link : joinHostPath(parentOf(path), link);
    }
    return pathNotFound;
}

// Gives the replacement the target's owner and permissions. The owner can be set only by
// a privileged run; failing that the group alone is tried, and a refusal of both leaves
// the replacement as the program's own.
void copyOwnerAndMode(int fd, const std::string& target, const struct stat* known) {
    struct stat wanted {};
    struct stat own {};
    if (known != nullptr) {
        wanted = *known;
    } else if (::stat(target.c_str(), &wanted) != 0) {
        return;
    }
    if (::fstat(fd, &own) != 0) {
        return;
    }
    if (own.st_uid != wanted.st_uid || own.st_gid != wanted.st_gid) {
        if (::fchown(fd, wanted.st_uid, wanted.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), wanted.st_gid) != 0) {
            // Kept as the program's own.
        }
    }
    if ((own.st_mode & 07777) != (wanted.st_mode & 07777) &&
        ::fchmod(fd, wanted.st_mode & 07777) != 0) {
        // A file system without permissions keeps its own.
    }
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

}  // namespace

PosixFileSystem::PosixFileSystem(DriveMap drives) : drives_(std::move(drives)) {}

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
        return emptyName;
    }
    if (dosPath.find('\0') != std::string_view::npos) {
        return badFileName;
    }
    const DosPath path = parseDosPath(dosPath);
    std::string start;
    if (const int code = startDirectory(path, start); code != 0) {
        return code;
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
            return code;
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
    Location entry;
    if (const int code = findEntry(dir, component, entry); code != 0) {
        return code;
    }
    struct stat info {};
    if (!entry.exists || ::stat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return pathNotFound;
    }
    dir = entry.path();
    return 0;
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
        fd = openPlainFile(joinHostPath(where.dir, spelling), flags, code);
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
        fd = openPlainFile(joinHostPath(where.dir, onDisk), flags, code);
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
                return code;
            }
            break;
        }
    }
    if (fd < 0) {
        if (mode == OpenMode::readExisting) {
            return fileNotFound;
        }
        int code = 0;
        fd = openPlainFile(where.path(), flags | O_CREAT, code);
        if (fd < 0) {
            // A directory that went away under a file being created is a path not found.
            return code == fileNotFound ? pathNotFound : code;
        }
        listings_.added(where.dir, where.name);
    } else if (mode == OpenMode::writeTruncate && ::ftruncate(fd, 0) != 0) {
        // Emptied only now that it is known to be a plain file.
        const int code = lastError();
        ::close(fd);
        return code;
    }
    file.reset(fd);
    file.setHostPath(where.path());
    return 0;
}

int PosixFileSystem::readAt(FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size,
                            std::size_t& got) {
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
            return lastError();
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
            return lastError();
        }
        if (n == 0) {
            return ioError;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixFileSystem::length(FileHandle& file, std::uint64_t& size) {
    if (!file.isOpen()) {
        return emptyName;
    }
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) {
        return lastError();
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int PosixFileSystem::close(FileHandle& file) {
    if (!file.isOpen()) {
        return 0;
    }
    // Linux releases the descriptor even when close is interrupted; it is not retried.
    if (::close(file.release()) != 0 && errno != EINTR) {
        return lastError();
    }
    return 0;
}

int PosixFileSystem::remove(std::string_view dosPath) {
    Location where;
    if (const int code = locate(dosPath, where); code != 0) {
        return code;
    }
    if (!where.exists) {
        return fileNotFound;
    }
    if (::unlink(where.path().c_str()) != 0) {
        return lastError();  // a directory (EISDIR) or a refusal gives 75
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

// Only the direct spellings of the name are tried: a file of that name in another mix of
// case is none the program made, and ruling it out would mean reading the whole body
// directory, tens of thousands of names, on every run.
void PosixFileSystem::removeStaleFile(std::string_view dosPath) {
    Location where;
    do {
        if (locateDirectory(dosPath, where) != 0) {
            return;
        }
        bool found = false;
        trySpellings(where.name, [&](const std::string& spelling) {
            const std::string path = joinHostPath(where.dir, spelling);
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) {
                return errno != ENOENT;
            }
            found = true;
            if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::unlink(path.c_str()) == 0) {
                listings_.removed(where.dir, spelling);
            }
            return true;
        });
        if (found) {
            return;
        }
    } while (walkWentStale(where));
}

// The file a replacement of dosPath takes the place of: the existing entry, through its
// symbolic links, or the new name as spelled. It must not be a directory or a device.
int PosixFileSystem::replacementTarget(std::string_view dosPath, std::string& target,
                                       struct stat& status, bool& statusKnown) {
    statusKnown = false;
    Location where;
    if (const int code = locate(dosPath, where); code != 0) {
        return code;
    }
    // An entry that is no symbolic link is its own target, and its status is known.
    if (where.exists && where.statusKnown && !S_ISLNK(where.status.st_mode)) {
        target = where.path();
        status = where.status;
        statusKnown = S_ISREG(status.st_mode);
        return statusKnown ? 0 : accessRefused;
    }
    if (const int code = followSymlinks(where.path(), target); code != 0) {
        return code;
    }
    if (::stat(target.c_str(), &status) == 0) {
        statusKnown = S_ISREG(status.st_mode);
        return statusKnown ? 0 : accessRefused;
    }
    return errno == ENOENT ? 0 : lastError();
}

int PosixFileSystem::beginReplace(std::string_view dosPath, FileHandle& temp) {
    temp.reset();
    temp.setHostPath({});
    std::string target;
    struct stat status {};
    bool statusKnown = false;
    if (const int code = replacementTarget(dosPath, target, status, statusKnown); code != 0) {
        return code;
    }
    const std::string dir = parentOf(target);
    const std::string tempPath = joinHostPath(dir, replacementName);
    // A replacement file left by a run that was killed is simply taken over.
    int code = 0;
    const int fd = openPlainFile(tempPath, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, code);
    if (fd < 0) {
        return code == fileNotFound ? pathNotFound : code;
    }
    listings_.added(dir, replacementName);
    temp.reset(fd);
    temp.setHostPath(tempPath);
    return 0;
}

int PosixFileSystem::commitReplace(FileHandle& temp, std::string_view dosPath) {
    if (!temp.isOpen()) {
        return emptyName;
    }
    std::string target;
    struct stat status {};
    bool statusKnown = false;
    int code = syncFile(temp.fd());
    if (code == 0) {
        code = replacementTarget(dosPath, target, status, statusKnown);
    }
    if (code == 0) {
        copyOwnerAndMode(temp.fd(), target, statusKnown ? &status : nullptr);
        if (::rename(temp.hostPath().c_str(), target.c_str()) != 0) {
            code = lastError();
        }
    }
    if (code != 0) {
        abandonReplace(temp);
        return code;
    }
    listings_.removed(parentOf(temp.hostPath()), replacementName);
    listings_.added(parentOf(target), baseNameOf(target));
    code = syncDirectory(parentOf(target));
    const int closeCode = close(temp);
    return code != 0 ? code : closeCode;
}

void PosixFileSystem::abandonReplace(FileHandle& temp) {
    if (!temp.isOpen()) {
        return;
    }
    ::close(temp.release());
    const std::string& path = temp.hostPath();
    if (!path.empty() && ::unlink(path.c_str()) == 0) {
        listings_.removed(parentOf(path), baseNameOf(path));
    }
}

}  // namespace velkor
