// The replacement protocol of PosixFileSystem: a whole file (a body, a configuration
// file) is written to a file of the run's own beside it, flushed, given everything the
// old file carries, announced in the run's journal together with the write that follows
// it, renamed over the old file, and the directory flushed. Also the run's journal and
// the lock on the base, which guard the same steps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_attributes.hpp"
#include "platform/host_files.hpp"
#include "platform/posix_errors.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/replacement_name.hpp"

namespace velkor {

namespace {

constexpr int maxNameTries = 100;

}  // namespace

FailureCode PosixFileSystem::failed(FailureCode code, const std::string& hostPath,
                                    const std::string& reason) {
    detail_ = HostDetail{hostPath, reason};
    return code;
}

// The file a replacement of dosPath takes the place of: the existing entry, through its
// symbolic links, or the new name as spelled. It must not be a directory or a device.
FailureCode PosixFileSystem::replacementTarget(std::string_view dosPath, std::string& target,
                                               struct stat& status, bool& statusKnown) {
    statusKnown = false;
    Location where;
    if (const FailureCode code = locate(dosPath, where); code != FailureCode::none) {
        return code;
    }
    // An entry that is no symbolic link is its own target, and its status is known.
    if (where.exists && where.statusKnown && !S_ISLNK(where.status.st_mode)) {
        target = where.path();
        status = where.status;
        statusKnown = S_ISREG(status.st_mode);
        return statusKnown ? FailureCode::none
                           : failed(FailureCode::pathFileAccessError, target, "not a plain file");
    }
    if (const FailureCode code = followSymlinks(where.path(), target); code != FailureCode::none) {
        return code;
    }
    if (::stat(target.c_str(), &status) == 0) {
        statusKnown = S_ISREG(status.st_mode);
        return statusKnown ? FailureCode::none
                           : failed(FailureCode::pathFileAccessError, target, "not a plain file");
    }
    return errno == ENOENT ? FailureCode::none : failed(lastError(), target, std::strerror(errno));
}

// Under a name of the run's own, made with O_EXCL: never another file, and never one of
// the run's own made before. A replacement of a file that is there is readable by its
// owner alone until it is given the old file's mode.
FailureCode PosixFileSystem::makeReplacementFile(const std::string& dir, bool exclusive,
                                                 FileHandle& temp) {
    for (int attempt = 0; attempt < maxNameTries; ++attempt) {
        const std::string path = joinHostPath(dir, replacementName(::getpid(), ++replacements_));
        FailureCode code = FailureCode::none;
        const int fd = openPlainFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, code,
                                     exclusive ? 0600 : 0666);
        if (fd >= 0) {
            temp.reset(std::make_unique<HostFile>(fd, path));
            return FailureCode::none;
        }
        if (errno != EEXIST) {
            return failed(code == FailureCode::fileNotFound ? FailureCode::pathNotFound : code,
                          path, std::strerror(errno));
        }
    }
    return failed(FailureCode::pathFileAccessError, dir, "no free name for a replacement file");
}

FailureCode PosixFileSystem::beginReplace(std::string_view dosPath, FileHandle& temp) {
    detail_.clear();
    temp.reset();
    Pending pending;
    if (const FailureCode code =
            replacementTarget(dosPath, pending.target, pending.status, pending.statusKnown);
        code != FailureCode::none) {
        return code;
    }
    if (pending.statusKnown && !writableByRun(pending.target, pending.status)) {
        return failed(FailureCode::pathFileAccessError, pending.target,
                      "write-protected (its permission bits do not let this user write it)");
    }
    if (const FailureCode code =
            makeReplacementFile(parentOf(pending.target), pending.statusKnown, temp);
        code != FailureCode::none) {
        return code;
    }
    pending_[temp.hostPath()] = std::move(pending);
    return FailureCode::none;
}

// Everything the old file carries first, then the flush, which so takes the owner and
// mode along.
FailureCode PosixFileSystem::putInPlace(FileHandle& temp, const Pending& pending) {
    std::string reason;
    if (pending.statusKnown) {
        if (const FailureCode code =
                carryAttributes(descriptorOf(temp), pending.target, pending.status, reason);
            code != FailureCode::none) {
            return failed(code, pending.target, reason);
        }
    }
    if (const FailureCode code = syncFile(descriptorOf(temp)); code != FailureCode::none) {
        return failed(code, temp.hostPath(), std::strerror(errno));
    }
    if (const FailureCode code = journalFollowUp(temp, pending); code != FailureCode::none) {
        return code;
    }
    if (::rename(temp.hostPath().c_str(), pending.target.c_str()) != 0) {
        return failed(lastError(), pending.target, std::strerror(errno));
    }
    return FailureCode::none;
}

// The intent is flushed before the rename, so that a run killed after it lets the next
// run write the follow-up.
FailureCode PosixFileSystem::journalFollowUp(FileHandle& temp, const Pending& pending) {
    if (!followUp_ || !journal_.active()) {
        return FailureCode::none;
    }
    JournalIntent intent;
    struct stat own {};
    if (::fstat(descriptorOf(temp), &own) != 0) {
        return failed(lastError(), temp.hostPath(), std::strerror(errno));
    }
    if (const FailureCode code = hostPath(followUp_->dosPath, intent.patchFile);
        code != FailureCode::none) {
        return code;
    }
    intent.target = pending.target;
    intent.device = own.st_dev;
    intent.inode = own.st_ino;
    intent.temp = temp.hostPath();
    intent.patchOffset = followUp_->offset;
    intent.patch = followUp_->bytes;
    intent.guardOffset = followUp_->guardOffset;
    intent.guard = followUp_->guard;
    if (const int error = journal_.recordIntent(intent); error != 0) {
        return failed(failureCodeForErrno(error), std::string(journalFileName),
                      std::strerror(error));
    }
    return FailureCode::none;
}

FailureCode PosixFileSystem::commitReplace(FileHandle& temp, std::string_view dosPath) {
    detail_.clear();
    (void)dosPath;  // the target was found when the replacement was begun
    const auto found = pending_.find(temp.hostPath());
    if (!temp.isOpen() || found == pending_.end()) {
        followUp_.reset();
        return FailureCode::badFileNameOrNumber;
    }
    const Pending pending = found->second;
    FailureCode code = putInPlace(temp, pending);
    followUp_.reset();
    if (code != FailureCode::none) {
        abandonReplace(temp);
        return code;
    }
    pending_.erase(temp.hostPath());
    listings_.added(parentOf(pending.target), baseNameOf(pending.target));
    code = syncDirectory(parentOf(pending.target));
    const FailureCode closeCode = close(temp);
    return code != FailureCode::none ? code : closeCode;
}

void PosixFileSystem::abandonReplace(FileHandle& temp) {
    pending_.erase(temp.hostPath());
    if (!temp.isOpen()) {
        return;
    }
    const std::string path = temp.hostPath();
    temp.reset();
    if (!path.empty()) {
        (void)::unlink(path.c_str());
    }
}

void PosixFileSystem::announceFollowUp(const FollowUpWrite& write) {
    followUp_ = write;
}

void PosixFileSystem::followUpDone() {
    journal_.clearIntent();
}

// The journal lies in the directory the run runs in, beside the lock on it. Leftovers
// are looked for in the directories the run replaces files in.
FailureCode PosixFileSystem::startRunJournal(const std::vector<std::string>& leftoverDirs,
                                             bool& lastRunUnfinished) {
    detail_.clear();
    std::vector<std::string> dirs;
    for (const std::string& prefix : leftoverDirs) {
        std::string dir;
        if (directoryOf(prefix, dir) == FailureCode::none &&
            std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
            dirs.push_back(dir);
        }
    }
    std::string reason;
    const int error = journal_.start(std::string(journalFileName), dirs, lastRunUnfinished, reason);
    if (error != 0) {
        detail_ = HostDetail{std::string(journalFileName), reason};
        return failureCodeForErrno(error);
    }
    return FailureCode::none;
}

void PosixFileSystem::finishRunJournal() {
    journal_.finish();
}

// A prefix names the directory of the files named by it followed by a name ("MSG\\OLD"
// for "MSG\\OLDBB1.MSG" names MSG).
FailureCode PosixFileSystem::directoryOf(std::string_view prefix, std::string& hostDir) {
    detail_.clear();
    Location where;
    if (const FailureCode code = locateDirectory(std::string(prefix) + "X", where);
        code != FailureCode::none) {
        return code;
    }
    hostDir = where.dir;
    return FailureCode::none;
}

LockOutcome PosixFileSystem::lockBase(std::string_view dosPath, LockMode mode) {
    detail_.clear();
    std::string path;
    if (!lockPolicy_.enabled || hostPath(dosPath, path) != FailureCode::none ||
        plainFileName(dosPath).empty()) {
        return LockOutcome::taken;  // no index to lock: the run fails on it later as it would
    }
    LockPolicy policy = lockPolicy_;
    policy.mode = mode;
    std::string cause;
    const LockOutcome outcome = takeLock(path, policy, baseLock_, cause);
    detail_ = HostDetail{path, cause};
    return outcome;
}

}  // namespace velkor
