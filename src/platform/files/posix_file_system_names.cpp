// The lookup of PosixFileSystem: a DOS path looked up one name at a time on a Linux
// directory tree, by the name rule (name_rule.hpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/host_files.hpp"
#include "platform/files/name_rule.hpp"
#include "platform/files/posix_errors.hpp"
#include "platform/files/posix_file_system.hpp"

namespace velkor {

namespace {

// A mapped drive directory without trailing separators, so that it names the directory
// the same way as the paths built below it.
std::string withoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

}  // namespace

FailureCode PosixFileSystem::startDirectory(const DosPath& path, std::string& dir) const {
    if (path.drive != 0) {
        const auto it = drives_.directories.find(path.drive);
        if (it == drives_.directories.end() || it->second.empty()) {
            return FailureCode::pathNotFound;
        }
        dir = withoutTrailingSlashes(it->second);
    } else {
        dir = std::string(path.fromRoot ? "/" : ".");
    }
    return FailureCode::none;
}

FsResult PosixFileSystem::locateDirectory(std::string_view dosPath, Location& where) {
    if (FsResult unusable = unusablePath(dosPath); unusable != FailureCode::none) {
        return unusable;
    }
    const DosPath path = requestedPath(dosPath);
    std::string start;
    if (const FailureCode code = startDirectory(path, start); code != FailureCode::none) {
        return failed(code, "",
                      std::string("drive ") + path.drive +
                          ": is not mapped to a directory (map it with --drive " + path.drive +
                          ":=DIR)");
    }
    const std::size_t count = path.components.size();
    const std::size_t directories = path.directoryCount();
    std::string key = start;
    for (std::size_t i = 0; i < directories; ++i) {
        key += '\n';
        key += path.components[i];
    }
    where.dir = std::move(start);
    if (const FsResult code = walkDirectories(key, path.components, directories, where);
        code != FailureCode::none) {
        return code;
    }
    // A path that names a directory itself ("C:", "MSG\\") stands for its "." entry.
    where.name = directories == count ? std::string(".") : path.components.back();
    where.exists = false;
    return FailureCode::none;
}

// The directories of a path are walked once, each opened through its parent's handle;
// later paths through them take the walked directory's handle, and are never looked up
// by path again (see DirectoryHandles). So the body directory costs no extra look-up per
// file, and a directory swapped for a link meanwhile leads nowhere else.
FsResult PosixFileSystem::walkDirectories(const std::string& key,
                                          const std::vector<std::string>& components,
                                          std::size_t count, Location& where) {
    if (count == 0) {
        return FailureCode::none;
    }
    if (const auto it = walked_.find(key); it != walked_.end()) {
        where.dir = it->second;
        return FailureCode::none;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (const FsResult code = enterDirectory(where.dir, components[i]);
            code != FailureCode::none) {
            return code.detail.reason.empty()
                       ? failed(code.code, joinHostPath(where.dir, components[i]),
                                "no such directory")
                       : code;
        }
    }
    if (walked_.size() >= maxWalkedPaths) {
        walked_.clear();
    }
    walked_.emplace(key, where.dir);
    return FailureCode::none;
}

FsResult PosixFileSystem::locate(std::string_view dosPath, Location& where) {
    if (const FsResult code = locateDirectory(dosPath, where); code != FailureCode::none) {
        return code;
    }
    return findEntry(where.dir, std::string(where.name), where);
}

// The handle of a walked directory, or -1 with the failure in code: fileNotFound for one
// that is not there (it has no entries), pathNotFound for a file in its place.
int PosixFileSystem::handleOf(const std::string& dir, FailureCode& code) {
    const int fd = directories_.of(dir);
    code =
        fd >= 0 ? FailureCode::none : (errno == ENOTDIR ? FailureCode::pathNotFound : lastError());
    return fd;
}

// The entry is opened as a directory through its parent's handle, a symbolic link only
// when it may be followed; an entry of that name that is no directory makes the next
// spelling be tried.
FsResult PosixFileSystem::enterDirectory(std::string& dir, const std::string& component) {
    FailureCode code = FailureCode::none;
    const int parent = handleOf(dir, code);
    if (parent < 0) {
        return code == FailureCode::fileNotFound ? FailureCode::pathNotFound : code;
    }
    for (const std::string& name : directoryNamesFor(component)) {
        Location entry;
        if (const FsResult found = findEntry(dir, name, entry); found != FailureCode::none) {
            return found;
        }
        if (entry.exists && !entry.statusKnown &&
            ::fstatat(parent, entry.name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.statusKnown = true;
        }
        if (!entry.exists || !entry.statusKnown) {
            continue;
        }
        const bool link = S_ISLNK(entry.status.st_mode);
        if (link && !linkMayBeFollowed(entry.status)) {
            return failed(FailureCode::pathFileAccessError, entry.path(),
                          linkNotFollowed(entry.status));
        }
        const int follow = link ? 0 : O_NOFOLLOW;
        int fd = ::openat(parent, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
        if (fd < 0 && errno == EACCES) {
            fd = ::openat(parent, entry.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | follow);
        }
        if (fd >= 0) {
            dir = entry.path();
            directories_.adopt(dir, fd);
            return FailureCode::none;
        }
    }
    return FailureCode::pathNotFound;
}

// Only when none of the direct spellings is there is the directory read.
FsResult PosixFileSystem::findEntry(const std::string& dir, const std::string& component,
                                    Location& where) {
    where.dir = dir;
    where.name = component;
    where.exists = true;
    where.statusKnown = false;
    FailureCode code = FailureCode::none;
    const int dirFd = handleOf(dir, code);
    if (dirFd < 0) {
        // A directory that is not there has no entry of that name.
        where.exists = false;
        return code == FailureCode::fileNotFound ? FailureCode::none : code;
    }
    const bool stopped = trySpellings(component, [&](const std::string& spelling) {
        if (::fstatat(dirFd, spelling.c_str(), &where.status, AT_SYMLINK_NOFOLLOW) == 0) {
            where.name = spelling;
            where.statusKnown = true;
            return true;
        }
        if (errno != ENOENT) {
            code = errno == ENOTDIR ? FailureCode::pathNotFound : lastError();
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
    return FailureCode::none;
}

// Like findEntry, but the spellings are opened straight away, which saves looking each
// one up first. fd is -1 when the directory has no entry of that name.
FsResult PosixFileSystem::openEntry(Location& where, int flags, int& fd, bool* throughLink) {
    const std::string component = where.name;
    FailureCode code = FailureCode::none;
    const int dirFd = handleOf(where.dir, code);
    if (dirFd < 0) {
        fd = -1;
        where.exists = false;
        return code == FailureCode::fileNotFound ? FailureCode::none : code;
    }
    const auto openOne = [&](const std::string& name) {
        bool link = false;
        const int own = openPlainFileAt(dirFd, name, flags | O_NOFOLLOW, code, 0666, &opened_);
        if (own < 0 && opened_.symbolicLink) {
            link = true;
            struct stat status {};
            if (::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                !linkMayBeFollowed(status)) {
                opened_.reason = linkNotFollowed(status);
                code = FailureCode::pathFileAccessError;
                return -1;
            }
            opened_ = {};
        }
        if (throughLink != nullptr) {
            *throughLink = link;
        }
        return link ? openPlainFileAt(dirFd, name, flags, code, 0666, &opened_) : own;
    };
    const bool stopped = trySpellings(component, [&](const std::string& spelling) {
        fd = openOne(spelling);
        if (fd >= 0) {
            where.name = spelling;
            where.exists = true;
            return true;
        }
        return code != FailureCode::fileNotFound;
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
        fd = openOne(onDisk);
        if (fd >= 0) {
            where.name = onDisk;
            where.exists = true;
            return FailureCode::none;
        }
        if (code != FailureCode::fileNotFound) {
            return code;
        }
    }
    fd = -1;
    where.exists = false;
    return FailureCode::none;
}

FsResult PosixFileSystem::hostPath(std::string_view dosPath, std::string& path) {
    Location where;
    const FsResult code = locate(dosPath, where);
    if (code == FailureCode::none) {
        path = where.path();
    }
    return code;
}

// An entry that is no symbolic link is its own target; a link leads where it leads, when
// it may be followed.
FsResult PosixFileSystem::targetOfEntry(const Location& where, std::string& target) {
    if (where.exists && where.statusKnown && !S_ISLNK(where.status.st_mode)) {
        target = where.path();
        return FailureCode::none;
    }
    std::string refused;
    if (const FailureCode code = followSymlinks(where.path(), target, &refused);
        code != FailureCode::none) {
        return failed(code, target, refused);
    }
    return FailureCode::none;
}

FsResult PosixFileSystem::replacedPath(std::string_view dosPath, std::string& path) {
    Location where;
    if (const FsResult code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    return targetOfEntry(where, path);
}

std::string PosixFileSystem::plainFileName(std::string_view dosPath) {
    Location where;
    if (locate(dosPath, where) != FailureCode::none || !where.exists) {
        return {};
    }
    // The entry's own status serves unless it is a symbolic link, which is followed.
    struct stat info = where.status;
    if (!where.statusKnown || S_ISLNK(info.st_mode)) {
        FailureCode code = FailureCode::none;
        const int dirFd = handleOf(where.dir, code);
        if (dirFd < 0 || ::fstatat(dirFd, where.name.c_str(), &info, 0) != 0) {
            return {};
        }
    }
    return S_ISREG(info.st_mode) ? where.name : std::string();
}

// A prefix names the directory of the files named by it followed by a name ("MSG\\OLD"
// for "MSG\\OLDBB1.MSG" names MSG).
FsResult PosixFileSystem::directoryOf(std::string_view prefix, std::string& hostDir) {
    Location where;
    if (const FsResult code = locateDirectory(std::string(prefix) + "X", where);
        code != FailureCode::none) {
        return code;
    }
    hostDir = where.dir;
    return FailureCode::none;
}

}  // namespace velkor
