// What guards a run of PosixFileSystem: its journal (in the directory the run runs in),
// which makes good after a kill what the replacements left half done, and the lock on
// the base, which keeps a second run away meanwhile.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix_errors.hpp"
#include "platform/posix_file_system.hpp"

namespace velkor {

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

LockOutcome PosixFileSystem::lockBase(std::string_view dosPath, LockMode mode) {
    detail_.clear();
    std::string path;
    if (!lockPolicy_.enabled || hostPath(dosPath, path) != FailureCode::none ||
        plainFileName(dosPath).empty()) {
        return LockOutcome::taken;  // no index to lock: the run fails on it later as it would
    }
    LockPolicy policy = lockPolicy_;
    policy.mode = mode;
    std::string detail;
    const LockOutcome outcome = takeLock(path, policy, baseLock_, detail);
    detail_ = HostDetail{path, detail};
    return outcome;
}

}  // namespace velkor
