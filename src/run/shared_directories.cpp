#include "run/shared_directories.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/constants.hpp"
#include "platform/files/owner_names.hpp"
#include "platform/files/root_trust.hpp"
#include "run/failure_report.hpp"

namespace velkor {

namespace {

// The directory part of a DOS path ("C:\\BBS\\MAIL\\" of "C:\\BBS\\MAIL\\INDEX.DAT").
Text directoryPart(const Text& dosPath) {
    const std::size_t end = std::string_view(dosPath).find_last_of("\\/:");
    return end == std::string_view::npos ? Text()
                                         : Text(std::string_view(dosPath).substr(0, end + 1));
}

// A directory as the sysop knows it: its DOS name without the separator it ends with.
std::string shownName(const Text& prefix) {
    std::string name(prefix);
    while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) {
        name.pop_back();
    }
    return name.empty() ? std::string("the directory it runs in") : name;
}

std::string shownHostPath(const std::string& hostDir) {
    std::error_code unknown;
    std::string path = std::filesystem::absolute(hostDir, unknown).lexically_normal().string();
    if (unknown) {
        return hostDir;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::vector<Text> directoriesWrittenIn(const RunState& run) {
    std::vector<Text> prefixes{Text(), run.params.bodyDir, run.params.homeDir};
    for (const Text& config : run.options.configFiles) {
        prefixes.push_back(directoryPart(joinText(run.params.homeDir, config)));
    }
    prefixes.push_back(directoryPart(run.params.indexFile));
    return prefixes;
}

}  // namespace

namespace {

// The files a run as root takes instructions from or writes in place, as far as they are
// known before the configurations are read: the configurations, the index, the report and
// the log (the no-strip lists are judged as they are opened).
std::vector<Text> filesTrusted(const RunState& run) {
    std::vector<Text> files;
    for (const Text& config : run.options.configFiles) {
        files.push_back(joinText(run.params.homeDir, config));
    }
    files.push_back(run.params.indexFile);
    files.push_back(Text(reportFileName));
    files.push_back(joinText(run.params.homeDir, Text(logFileName)));
    return files;
}

bool fileRefused(RunState& run, const Text& dosPath) {
    const OtherWriter writer = run.othersWhoMayChangeFile(std::string_view(dosPath));
    if (!writer) {
        return false;
    }
    const std::string shown = shownHostPath(writer.where);
    run.exitStatus = 1;
    warn(run,
         std::string(dosPath) + " (host path " + shown + ") " + fileWriterWords(writer, shown));
    return true;
}

// Whether the user could write the host directory: its owner, or any user where
// everyone may (the group is left out: the advice to act as the user is then not given).
bool userMayWrite(uid_t user, const struct stat& status) {
    return (status.st_uid == user && (status.st_mode & S_IWUSR) != 0) ||
           (status.st_mode & S_IWOTH) != 0;
}

// Acting as the user who can write one directory helps only when that user can write
// every directory the run writes in; in a base of mixed owners the advice is what works.
std::string mixedBaseAdvice(const OtherWriter& writer, const std::vector<std::string>& shown,
                            const std::string& base) {
    if (writer.kind != OtherWriter::Kind::user || !writer.owner) {
        return {};
    }
    for (const std::string& dir : shown) {
        struct stat status {};
        if (::stat(dir.c_str(), &status) == 0 && !userMayWrite(writer.user, status)) {
            const std::string name = userText(writer.user);
            return "can be written by " + name + ", who cannot write " + dir +
                   "; give the whole base to one user (chown -R " + name + " " + base +
                   ", then run velkor as " + name + "), or take " + name +
                   "'s write permission away (chown root " + writer.where + ")";
        }
    }
    return {};
}

// A link the walk does not follow, with the way out when its owner is known.
std::string linkRefusal(const std::string& link, const std::string& reason) {
    struct stat status {};
    if (::lstat(link.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return "is reached through " + reason;
    }
    const std::string name = userText(status.st_uid);
    return "is reached through the symbolic link " + shownHostPath(link) + ", owned by " + name +
           "; run velkor as " + name + ": sudo -u " + sudoUserWord(status.st_uid) +
           " velkor, or velkor --user=" + name;
}

}  // namespace

bool takesInstructionsFromRootAlone(RunState& run) {
    if (!run.othersWhoMayWrite) {
        return true;
    }
    std::string hostDir;
    if (run.files.fileSystem().directoryOf(Text(), hostDir) != FailureCode::none) {
        return true;  // a directory that cannot be opened the run meets on its own
    }
    if (const OtherWriter writer = run.othersWhoMayWrite(hostDir); writer) {
        run.exitStatus = 1;
        warn(run, "the directory it runs in (host path " + shownHostPath(hostDir) + ") " +
                      (writer.where.empty() || shownHostPath(writer.where) == shownHostPath(hostDir)
                           ? std::string()
                           : "lies in " + writer.where + ", which ") +
                      writerWords(writer));
        return false;
    }
    return !fileRefused(run, Text(paramFileName));
}

bool writesOnlyWhereRootAlone(RunState& run) {
    if (!run.othersWhoMayWrite) {
        return true;
    }
    std::vector<std::string> looked;
    std::vector<std::pair<Text, std::string>> directories;
    for (const Text& prefix : directoriesWrittenIn(run)) {
        std::string hostDir;
        if (const FsResult found = run.files.fileSystem().directoryOf(prefix, hostDir);
            found != FailureCode::none) {
            // A directory that is not there the run meets on its own; one behind a link it
            // does not follow is refused with the link named.
            if (found == FailureCode::pathFileAccessError && !found.detail.hostPath.empty()) {
                run.exitStatus = 1;
                warn(run, shownName(prefix) + " (host path " +
                              shownHostPath(found.detail.hostPath) + ") " +
                              linkRefusal(found.detail.hostPath, found.detail.reason));
                return false;
            }
            continue;
        }
        const std::string shown = shownHostPath(hostDir);
        if (std::find(looked.begin(), looked.end(), shown) == looked.end()) {
            looked.push_back(shown);
            directories.emplace_back(prefix, hostDir);
        }
    }
    for (const auto& [prefix, hostDir] : directories) {
        const OtherWriter writer = run.othersWhoMayWrite(hostDir);
        if (!writer) {
            continue;
        }
        const std::string shown = shownHostPath(hostDir);
        const bool above = !writer.where.empty() && shownHostPath(writer.where) != shown;
        const std::string mixed =
            above ? std::string() : mixedBaseAdvice(writer, looked, looked[0]);
        run.exitStatus = 1;
        warn(run, shownName(prefix) + " (host path " + shown + ") " +
                      (above ? "lies in " + writer.where + ", which " : std::string()) +
                      (mixed.empty() ? writerWords(writer) : mixed));
        return false;
    }
    for (const Text& file : filesTrusted(run)) {
        if (fileRefused(run, file)) {
            return false;
        }
    }
    return true;
}

}  // namespace velkor
