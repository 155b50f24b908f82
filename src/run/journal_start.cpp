#include "run/journal_start.hpp"

#include <algorithm>

#include "core/constants.hpp"
#include "core/number.hpp"
#include "msgbase/index_layout.hpp"
#include "msgbase/index_record.hpp"
#include "run/failure_report.hpp"
#include "run/failure_rows.hpp"

namespace velkor {

namespace {

// The host path of a DOS path, or the DOS path itself where it has none (a record then
// cannot name it).
std::string hostPathOf(FileSystem& fs, std::string_view dosPath) {
    std::string path;
    return fs.hostPath(dosPath, path) == FailureCode::none ? path : std::string();
}

// The files this run would touch, which alone a record of the journal may name.
JournalScope scopeOf(RunState& run) {
    FileSystem& fs = run.files.fileSystem();
    JournalScope scope;
    scope.indexFile = hostPathOf(fs, run.params.indexFile);
    (void)fs.directoryOf(run.params.bodyDir, scope.bodyDir);
    scope.reportFile = hostPathOf(fs, reportFileName);
    scope.logFile = hostPathOf(fs, joinText(run.params.homeDir, logFileName));
    scope.index = IndexFieldPlaces{.recordLength = indexRecordLength,
                                   .sizeOffset = sizeFieldOffset,
                                   .sizeWidth = sizeFieldWidth,
                                   .numberOffset = msgNumberFieldOffset,
                                   .numberWidth = msgNumberFieldWidth};
    const Text bodyDir = run.params.bodyDir;
    scope.bodyPaths = [&fs, bodyDir](std::string_view numberField) {
        const Text body = bodyFilePath(bodyDir, digitsText(decodeMsgNumber(numberField)));
        std::vector<std::string> paths;
        for (const auto look : {&FileSystem::hostPath, &FileSystem::replacedPath}) {
            std::string path;
            if ((fs.*look)(body, path) == FailureCode::none) {
                paths.push_back(path);
            }
        }
        return paths;
    };
    return scope;
}

// The host directories where the last run may have left replacement files.
std::vector<std::string> leftoverDirsOf(RunState& run) {
    std::vector<std::string> dirs;
    for (const Text& prefix : {run.params.bodyDir, run.params.homeDir}) {
        std::string dir;
        if (run.files.fileSystem().directoryOf(prefix, dir) == FailureCode::none &&
            std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
            dirs.push_back(dir);
        }
    }
    return dirs;
}

// The host's words for a failure, or the code's own meaning where it gave none.
std::string meaningOf(const FsResult& code) {
    return code == FailureCode::none ? std::string("input or output error")
                                     : std::string(rowOf(code.code).meaning);
}

std::string journalNamed(const HostDetail& detail) {
    const std::string hostPath =
        detail.hostPath.empty() ? std::string(journalFileName) : detail.hostPath;
    return std::string(journalFileName) + " (host path " + hostPath + ")";
}

// A journal that cannot be kept, or a file of its name that is not one, ends the run
// before it has changed anything: one line on standard error, status 1.
void refuseWithoutJournal(RunState& run, const JournalStart& found, const FsResult& code) {
    run.exitStatus = 1;
    const HostDetail& detail = code.detail;
    const std::string reason = detail.reason.empty() ? meaningOf(code) : detail.reason;
    if (found.foreign) {
        warn(run, journalNamed(detail) +
                      " is not this program's journal; it is left alone, and nothing was "
                      "changed (move it away to run)");
    } else if (found.retired != 0) {
        warn(run, "the last run's journal " + journalNamed(detail) +
                      " was written by an older Velkor (journal version " +
                      std::to_string(found.retired) +
                      "), which this one no longer reads; it is kept, and nothing was changed "
                      "(run that Velkor once to finish the run it left, or move the journal "
                      "away and check the report and the log)");
    } else if (found.untrusted) {
        warn(run, "the last run's journal " + journalNamed(detail) + " is not trusted: " + reason +
                      "; it is kept, to be looked at, and nothing was changed (move it "
                      "away to run)");
    } else if (found.healFailed) {
        warn(run, "the last run was cut short, and what it left could not be made good (" +
                      detail.hostPath + ": " + reason + "); its journal " +
                      std::string(journalFileName) +
                      " is kept for the next run, and nothing else was changed");
    } else if (code == FailureCode::permissionDenied || reason == "Permission denied") {
        // A base the run cannot write in at all: said as such, the journal is no news.
        const std::string hostPath = detail.hostPath;
        warn(run, "the directory it runs in cannot be written (" + reason + ", host path " +
                      hostPath.substr(0, hostPath.rfind('/') + 1) + "); nothing was changed");
    } else {
        warn(run, "cannot write the run's journal " + journalNamed(detail) + ": " + reason +
                      "; nothing was changed");
    }
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void sayWhatWasMadeGood(RunState& run, const JournalStart& found) {
    if (found.torn) {
        warn(run, std::string(journalFileName) +
                      ": the last run's journal was cut short (a power cut or a full disk); "
                      "there was nothing in it to make good, and it is started anew");
    } else if (found.records > 0) {
        const std::string sizes = counted(found.sizes, "size", "sizes");
        const std::string reports = counted(found.reportEntries, "report entry", "report entries");
        std::string made = sizes + " and " + reports;
        if (found.logEntries > 0) {
            made = sizes + ", " + reports + " and " +
                   counted(found.logEntries, "log entry", "log entries");
        }
        warn(run, "the last run was cut short; " + made + " made good");
    }
}

}  // namespace

bool startJournal(RunState& run) {
    if (run.dryRun) {
        if (run.journalWaiting) {
            warn(run, "the last run was cut short; its journal " + std::string(journalFileName) +
                          " waits to be made good by the next run (a preview makes nothing "
                          "good)");
        }
        return true;
    }
    JournalStart found;
    if (const FsResult code = run.journal.start(scopeOf(run), leftoverDirsOf(run), found);
        code != FailureCode::none) {
        refuseWithoutJournal(run, found, code);
        return false;
    }
    sayWhatWasMadeGood(run, found);
    run.keepReport = found.lastRunUnfinished;
    return true;
}

}  // namespace velkor
