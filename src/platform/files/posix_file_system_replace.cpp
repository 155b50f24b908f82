// The replacement protocol of PosixFileSystem: a whole file (a body, a configuration
// file) is written to a file of the run's own beside it, given everything the old file
// carries and flushed (a batch of them together), renamed over the old file, and each
// directory renamed into flushed once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/files/file_attributes.hpp"
#include "platform/files/host_files.hpp"
#include "platform/files/parallel_flush.hpp"
#include "platform/files/posix_errors.hpp"
#include "platform/files/posix_file_system.hpp"
#include "platform/files/replacement_name.hpp"

namespace velkor {

namespace {

constexpr int maxNameTries = 100;

}  // namespace

FsResult PosixFileSystem::failed(FailureCode code, const std::string& hostPath,
                                 const std::string& reason) {
    return FsResult(code, HostDetail{hostPath, reason});
}

// The file a replacement of dosPath takes the place of: the existing entry, through its
// symbolic links, or the new name as spelled. It must not be a directory or a device.
FsResult PosixFileSystem::replacementTarget(std::string_view dosPath, Pending& pending) {
    std::string& target = pending.target;
    struct stat& status = pending.status;
    bool& statusKnown = pending.statusKnown;
    statusKnown = false;
    // The plain file just opened under this name is its own target.
    if (lastPlain_ && lastPlain_->dosPath == dosPath) {
        target = std::move(lastPlain_->path);
        status = lastPlain_->status;
        statusKnown = true;
        pending.oldFile = std::move(lastPlain_->held);
        lastPlain_.reset();
        return FailureCode::none;
    }
    Location where;
    if (const FsResult code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    if (const FsResult code = targetOfEntry(where, target); code != FailureCode::none) {
        return code;
    }
    return openReplacedFile(pending);
}

// The target is opened through its directory's handle, never through a link, and what
// the replacement carries over (the status, the extended attributes) is read from that
// descriptor: a name swapped meanwhile for a link to another file gives nothing of it.
FsResult PosixFileSystem::openReplacedFile(Pending& pending) {
    const std::string& target = pending.target;
    const int dirFd = directories_.of(parentOf(target));
    const std::string name = baseNameOf(target);
    // Looked at before it is opened, so that no device is ever opened; a file the run may
    // replace but not read is known by this alone.
    if (dirFd < 0 || ::fstatat(dirFd, name.c_str(), &pending.status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? FailureCode::none
                               : failed(lastError(), target, std::strerror(errno));
    }
    if (!S_ISREG(pending.status.st_mode)) {
        return failed(FailureCode::pathFileAccessError, target, "not a plain file");
    }
    const int fd =
        ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        if (::fstat(fd, &pending.status) != 0 || !S_ISREG(pending.status.st_mode)) {
            ::close(fd);
            return failed(FailureCode::pathFileAccessError, target, "not a plain file");
        }
        pending.oldFile = std::make_unique<HostFile>(fd, target);
    }
    pending.statusKnown = true;
    return FailureCode::none;
}

// Under a name of the run's own, made with O_EXCL: never another file, and never one of
// the run's own made before. It is made with the old file's permission bits, so that
// mostly no mode need be set afterwards, and through the directory's handle when it has
// one (see renameInPlace).
FsResult PosixFileSystem::makeReplacementFile(const std::string& dir, const Pending& pending,
                                              FileHandle& temp) {
    const int mode = pending.statusKnown ? static_cast<int>(pending.status.st_mode & 0777) : 0666;
    const int dirFd = directories_.of(dir);
    for (int attempt = 0; attempt < maxNameTries; ++attempt) {
        const std::string name = replacementName(maker_, ++replacements_);
        const std::string path = joinHostPath(dir, name);
        // Made just now by O_EXCL, it can only be a plain file.
        constexpr int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        const int fd = dirFd >= 0 ? ::openat(dirFd, name.c_str(), flags, static_cast<mode_t>(mode))
                                  : ::open(path.c_str(), flags, static_cast<mode_t>(mode));
        if (fd >= 0) {
            // The listing of the directory follows the run's own new file, so that the
            // change is not taken for another writer's and the directory read again.
            listings_.added(dir, name);
            temp.reset(std::make_unique<HostFile>(fd, path));
            return FailureCode::none;
        }
        if (errno != EEXIST) {
            const FailureCode code = lastError();
            return failed(code == FailureCode::fileNotFound ? FailureCode::pathNotFound : code,
                          path, std::strerror(errno));
        }
    }
    return failed(FailureCode::pathFileAccessError, dir, "no free name for a replacement file");
}

// A path to the target through its directory's handle, for the calls that take a path
// (its extended attributes, whether the run's user may write it); its own path where
// /proc cannot give one.
std::string PosixFileSystem::handleOrPath(const std::string& target) {
    const int dirFd = directories_.of(parentOf(target));
    if (dirFd < 0) {
        return target;
    }
    std::string path = throughHandle(dirFd, baseNameOf(target));
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? path : target;
}

// A replacement holds two descriptors (its own and the old file's) until it is put in
// place, and the old file's stays open after that until the closing thread has closed it.
// A replacement begun waits, when the closing thread is behind, until the run's
// replacements and the old files still open, its own two among them, fit in what
// replacementsAtOnce allows. (The old body, when the scan has just read it, is open
// already, as any file read is.)
void PosixFileSystem::waitForRoomForAReplacement() {
    if (replacementDescriptors_ == SIZE_MAX) {
        return;
    }
    const std::size_t held = 2 * (pending_.size() + 1) + renamedOver_.size();
    closer_.waitUntilAtMost(held < replacementDescriptors_ ? replacementDescriptors_ - held : 0);
}

FsResult PosixFileSystem::beginReplace(std::string_view dosPath, FileHandle& temp) {
    temp.reset();
    waitForRoomForAReplacement();
    Pending pending;
    if (const FsResult code = replacementTarget(dosPath, pending); code != FailureCode::none) {
        return code;
    }
    if (pending.statusKnown &&
        !writableByRun(directories_.of(parentOf(pending.target)), baseNameOf(pending.target),
                       pending.status, superuser_)) {
        return failed(FailureCode::pathFileAccessError, pending.target,
                      "write-protected (its permission bits do not let this user write it)");
    }
    if (const FsResult code = makeReplacementFile(parentOf(pending.target), pending, temp);
        code != FailureCode::none) {
        return code;
    }
    if (::fstat(descriptorOf(temp), &pending.own) != 0) {
        const FsResult code = failed(lastError(), temp.hostPath(), std::strerror(errno));
        abandonReplace(temp);
        return code;
    }
    pending_[temp.hostPath()] = std::move(pending);
    return FailureCode::none;
}

// Everything the old file carries first, so that the flush takes it along: fsync when an
// owner or mode had to be set (fdatasync need not keep them), fdatasync otherwise.
bool PosixFileSystem::carryOver(FileHandle& temp, Pending& pending, FreshAttributes& fresh) {
    std::string reason;
    pending.metadataSet = false;
    if (pending.statusKnown) {
        // The old file's own attributes, from its descriptor while the run holds it open.
        AttributeSource source;
        if (pending.oldFile) {
            source.fd = static_cast<HostFile*>(pending.oldFile.get())->fd();
        } else {
            source.path = handleOrPath(pending.target);
        }
        const FailureCode code =
            carryAttributes(descriptorOf(temp), pending.own, source, pending.status, fresh, reason,
                            pending.metadataSet);
        if (code != FailureCode::none) {
            pending.failure = code;
            pending.detail = HostDetail{pending.target, reason};
            return false;
        }
    }
    return true;
}

// A handle that is no replacement (a file the run writes in place) is flushed with them.
void PosixFileSystem::flushReplacements(std::span<FileHandle* const> temps,
                                        std::span<FsResult> codes) {
    std::vector<FlushItem> items;
    std::vector<std::size_t> itemOf(temps.size(), temps.size());
    std::map<std::string, FreshAttributes> freshIn;  // by directory
    for (std::size_t i = 0; i < temps.size(); ++i) {
        codes[i] = FailureCode::none;
        Pending* pending = pendingOf(*temps[i]);
        if (pending == nullptr) {
            if (temps[i]->isOpen()) {
                itemOf[i] = items.size();
                items.push_back({descriptorOf(*temps[i]), false, 0});
            } else {
                codes[i] = FailureCode::badFileNameOrNumber;
            }
        } else if (!pending->flushed &&
                   carryOver(*temps[i], *pending,
                             freshIn.try_emplace(parentOf(pending->target)).first->second)) {
            itemOf[i] = items.size();
            items.push_back({descriptorOf(*temps[i]), pending->metadataSet, 0});
        } else if (!pending->flushed) {
            codes[i] = FsResult(pending->failure, pending->detail);
        }
    }
    flushPool_.flushAll(items);
    for (std::size_t i = 0; i < temps.size(); ++i) {
        Pending* pending = pendingOf(*temps[i]);
        if (itemOf[i] < items.size()) {
            if (const int error = items[itemOf[i]].error; error != 0) {
                const HostDetail detail{temps[i]->hostPath(), std::strerror(error)};
                if (pending != nullptr) {
                    pending->detail = detail;
                }
                codes[i] = FsResult(failureCodeForErrno(error), detail);
            } else if (pending != nullptr) {
                pending->flushed = true;
            }
        }
    }
}

FsResult PosixFileSystem::targetOf(FileHandle& temp, std::string& hostPath) {
    const Pending* pending = pendingOf(temp);
    if (pending == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    hostPath = pending->target;
    return FailureCode::none;
}

// As the target stood when the replacement was begun: the status renameInPlace holds it to.
FsResult PosixFileSystem::targetVersionOf(FileHandle& temp, std::optional<FileVersion>& version) {
    const Pending* pending = pendingOf(temp);
    if (pending == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    version.reset();
    if (pending->statusKnown) {
        version = versionFrom(pending->status);
    }
    return FailureCode::none;
}

// Flushed first when no batch flushed it; the directory is flushed by syncDirectories.
FsResult PosixFileSystem::placeReplacement(FileHandle& temp, std::string_view dosPath,
                                           Placement& placement) {
    (void)dosPath;  // the target was found when the replacement was begun
    placement = Placement::placed;
    Pending* pending = pendingOf(temp);
    if (!temp.isOpen() || pending == nullptr) {
        return FailureCode::badFileNameOrNumber;
    }
    FileHandle* const one[] = {&temp};
    FsResult code;
    if (!pending->flushed) {
        flushReplacements(one, std::span<FsResult>(&code, 1));
    }
    if (code == FailureCode::none && !renameInPlace(temp.hostPath(), *pending, placement)) {
        code = failed(lastError(), pending->target, std::strerror(errno));
    }
    if (code != FailureCode::none || placement != Placement::placed) {
        abandonReplace(temp);
        return code;
    }
    if (pending->oldFile) {
        renamedOver_.push_back(std::move(pending->oldFile));
    }
    const std::string dir = parentOf(pending->target);
    listings_.removed(parentOf(temp.hostPath()), baseNameOf(temp.hostPath()));
    listings_.added(dir, baseNameOf(pending->target));
    if (std::find(renamedInto_.begin(), renamedInto_.end(), dir) == renamedInto_.end()) {
        renamedInto_.push_back(dir);
    }
    pending_.erase(temp.hostPath());
    lastPlain_.reset();
    return close(temp);
}

namespace {

// A replacement and its target, in one directory: through its handle (AT_FDCWD and the
// whole paths where it has none).
struct RenamePair {
    int dirFd = AT_FDCWD;
    std::string temp;
    std::string target;
};

bool sameIdentity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// The same file, unchanged: a file that was removed may leave its inode number to the
// next one made (unless the run holds it open, as it holds a body), which then differs in
// its change time. (A rename changes it too: this holds only before the exchange.) A file
// system that keeps whole seconds leaves the change time of a file written within the
// second as it was, so its length is compared as well.
bool sameFile(const struct stat& a, const struct stat& b) {
    return sameIdentity(a, b) && a.st_size == b.st_size && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// What the target holds now, against the file it held when the replacement was begun.
Placement targetNow(const RenamePair& names, const struct stat& was) {
    struct stat now {};
    if (::fstatat(names.dirFd, names.target.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Placement::targetGone : Placement::targetReplaced;
    }
    return sameFile(now, was) ? Placement::placed : Placement::targetReplaced;
}

// The file systems that cannot exchange two names say so with one of these.
bool noExchange(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace

// The replacement takes the target's place only while the target holds the very file the
// replacement was begun for: another program that removed it (the BBS killed the
// message) or put another file there (a new body, or one renamed to another spelling) has
// the last word. The names are exchanged (renameat2 with RENAME_EXCHANGE), then what came
// out is looked at: the file begun for is removed, anything else is exchanged back. Where
// the file system cannot exchange, the same look comes just before a plain rename. A new
// file (no target when it was begun) is renamed as it always was.
bool PosixFileSystem::renameInPlace(const std::string& temp, const Pending& pending,
                                    Placement& placement) {
    const std::string dir = parentOf(pending.target);
    const int dirFd = parentOf(temp) == dir ? directories_.of(dir) : -1;
    const RenamePair names = dirFd < 0
                                 ? RenamePair{AT_FDCWD, temp, pending.target}
                                 : RenamePair{dirFd, baseNameOf(temp), baseNameOf(pending.target)};
    placement = Placement::placed;
    if (pending.statusKnown &&
        (placement = targetNow(names, pending.status)) != Placement::placed) {
        return true;
    }
    if (!pending.statusKnown) {
        return ::renameat(names.dirFd, names.temp.c_str(), names.dirFd, names.target.c_str()) == 0;
    }
    if (::renameat2(names.dirFd, names.temp.c_str(), names.dirFd, names.target.c_str(),
                    RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) {
            placement = Placement::targetGone;
            return true;
        }
        return noExchange(errno) &&
               ::renameat(names.dirFd, names.temp.c_str(), names.dirFd, names.target.c_str()) == 0;
    }
    // The replacement's own name now holds what the target held.
    struct stat out {};
    const bool wasRead =
        ::fstatat(names.dirFd, names.temp.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameIdentity(out, pending.status);
    if (!wasRead) {
        placement = Placement::targetReplaced;
        // Should the exchange back fail, the other program's file gets its name back by a
        // plain rename, over the replacement.
        if (::renameat2(names.dirFd, names.temp.c_str(), names.dirFd, names.target.c_str(),
                        RENAME_EXCHANGE) != 0) {
            (void)::renameat(names.dirFd, names.temp.c_str(), names.dirFd, names.target.c_str());
        }
        return true;
    }
    // A removal that fails leaves the old file under a replacement's name, which the next
    // run removes as a leftover.
    (void)::unlinkat(names.dirFd, names.temp.c_str(), 0);
    return true;
}

// The batch's old files go to the closing thread, which closes them while the scan goes on.
void PosixFileSystem::closeRenamedOver() {
    std::vector<int> oldFiles;
    for (const std::unique_ptr<OpenFile>& file : renamedOver_) {
        oldFiles.push_back(static_cast<HostFile*>(file.get())->release());
    }
    renamedOver_.clear();
    closer_.closeAll(std::move(oldFiles));
}

FsResult PosixFileSystem::syncDirectories() {
    closeRenamedOver();
    FsResult first;
    for (const std::string& dir : renamedInto_) {
        if (const FsResult code = syncOpenDirectory(dir);
            code != FailureCode::none && first == FailureCode::none) {
            first = failed(code.code, dir, std::strerror(errno));
        }
    }
    renamedInto_.clear();
    return first;
}

// The directories are opened once and used through their handles for the whole run: the
// replacements are made and renamed in them, and each is flushed, once a batch, through
// the handle the renames went through, wherever its path leads by now. A directory that
// has no handle (it could not be opened) is flushed by its path.
FsResult PosixFileSystem::syncOpenDirectory(const std::string& dir) {
    const int dirFd = directories_.of(dir);
    return dirFd >= 0 ? syncFile(dirFd) : syncDirectory(dir);
}

PosixFileSystem::Pending* PosixFileSystem::pendingOf(const FileHandle& temp) {
    const auto found = pending_.find(temp.hostPath());
    return found == pending_.end() ? nullptr : &found->second;
}

void PosixFileSystem::abandonReplace(FileHandle& temp) {
    pending_.erase(temp.hostPath());
    if (!temp.isOpen()) {
        return;
    }
    const std::string path = temp.hostPath();
    temp.reset();
    if (path.empty()) {
        return;
    }
    // Removed from the directory it was made in, through its handle as it was made.
    const int dirFd = directories_.of(parentOf(path));
    if ((dirFd >= 0 ? ::unlinkat(dirFd, baseNameOf(path).c_str(), 0) : ::unlink(path.c_str())) ==
        0) {
        listings_.removed(parentOf(path), baseNameOf(path));
    }
}

}  // namespace velkor
