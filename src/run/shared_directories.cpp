#include "run/shared_directories.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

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

bool writesOnlyWhereRootAlone(RunState& run) {
    if (!run.othersWhoMayWrite) {
        return true;
    }
    std::vector<std::string> looked;
    for (const Text& prefix : directoriesWrittenIn(run)) {
        std::string hostDir;
        if (const FsResult found = run.files.fileSystem().directoryOf(prefix, hostDir);
            found != FailureCode::none) {
            // A directory that is not there the run meets on its own; one behind a link it
            // does not follow is looked at through the link.
            if (found != FailureCode::pathFileAccessError || found.detail.hostPath.empty()) {
                continue;
            }
            hostDir = found.detail.hostPath;
        }
        const std::string shown = shownHostPath(hostDir);
        if (std::find(looked.begin(), looked.end(), shown) != looked.end()) {
            continue;
        }
        looked.push_back(shown);
        if (const std::string writers = run.othersWhoMayWrite(hostDir); !writers.empty()) {
            run.exitStatus = 1;
            warn(run, shownName(prefix) + " (host path " + shown + ") " + writers);
            return false;
        }
    }
    return true;
}

}  // namespace velkor
