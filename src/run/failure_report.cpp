#include "run/failure_report.hpp"

#include <string>

#include "msgbase/index_layout.hpp"
#include "run/failure_texts.hpp"

namespace velkor {

namespace {

std::string subjectOf(const Failure& failure) {
    if (failure.path().empty()) {
        return failure.detail().hostPath.empty() ? std::string()
                                                 : "host path " + failure.detail().hostPath;
    }
    std::string subject = failure.path();
    if (!failure.detail().hostPath.empty()) {
        subject += " (host path " + failure.detail().hostPath + ")";
    }
    return subject;
}

// What the run did about it, by where in the run it came.
std::string consequenceOf(const FailurePlace& place) {
    switch (place.step) {
        case RunStep::parameters:
            return "PARMS.BB not read; the run goes on without the BBS's values";
        case RunStep::starting:
            return "the report is not started";
        case RunStep::finishing:
            return "the report is not finished";
        case RunStep::configuration:
            break;
    }
    if (place.openingConfig) {
        return place.config + " skipped";
    }
    return notRewritten(place.config);
}

// A failure of the message's own body. One the run may not replace (write-protected,
// immutable, of an owner it cannot give the new file to) or one too long stops its
// configuration at that message, and so on every run, until the sysop mends it.
bool isOfTheMessagesBody(const RunState& run, const Failure& failure) {
    const FailurePlace& place = failure.place();
    return place.step == RunStep::configuration && !place.openingConfig &&
           !place.msgNumberText.empty() &&
           failure.path() == bodyFilePath(run.params.bodyDir, place.msgNumberText);
}

std::string consequenceFor(const RunState& run, const Failure& failure) {
    const FailureCode code = failure.code();
    if (!isOfTheMessagesBody(run, failure)) {
        return consequenceOf(failure.place());
    }
    if (code == FailureCode::overflow) {
        return failure.place().config +
               " not rewritten, and it stops at this message on every run while the body is so "
               "long";
    }
    if (code == FailureCode::pathFileAccessError || code == FailureCode::permissionDenied) {
        return failure.place().config +
               " not rewritten, and it stops at this message on every run until the body can be "
               "replaced: let this user write it (chmod u+w, chattr -i) or run velkor as its owner";
    }
    return consequenceOf(failure.place());
}

}  // namespace

std::string notRewritten(const Text& config) {
    return config + " not rewritten, its messages are looked at again next run";
}

void reportFailure(RunState& run, const Failure& failure) {
    run.exitStatus = 1;
    if (run.errors == nullptr) {
        return;
    }
    const FailurePlace& place = failure.place();
    std::string line = "velkor: ";
    if (const std::string subject = subjectOf(failure); !subject.empty()) {
        line += subject + ": ";
    }
    line += failure.detail().known() ? failure.detail().reason
                                     : std::string(textsOf(failure.code()).meaning);
    if (failure.code() == FailureCode::fileNotFound && !run.params.indexFile.empty() &&
        failure.path() == run.params.indexFile) {
        line += ", and it is not made (check MSG_FILE in PARMS.BB)";
    }
    line += " (Error # " + std::to_string(failure.number());
    if (!place.msgNumberText.empty() && place.step == RunStep::configuration &&
        !place.openingConfig) {
        line += " at msg. #" + std::string(place.msgNumberText);
    }
    line += "; " + consequenceFor(run, failure) + ")\n";
    *run.errors << line;
}

Text currentConfig(const RunState& run) {
    if (run.configIndex == 0 || run.configIndex > run.options.configFiles.size()) {
        return {};
    }
    return run.options.configFiles[run.configIndex - 1];
}

void warn(RunContext& run, std::string_view text) {
    if (run.errors != nullptr) {
        *run.errors << "velkor: " << text << "\n";
    }
}

void warnOfUnixLineEnds(RunContext& run) {
    const std::string path = run.files.takeUnixLineEndsNote();
    if (!path.empty()) {
        warn(run, path +
                      " has line feeds but no carriage returns (Unix line ends), so it reads as "
                      "one long line; convert it with unix2dos (package dos2unix)");
    }
}

void warnOfMissingNostripLists(RunState& run, const StripConfig& config) {
    for (std::size_t i = 0; i < config.sections.size(); ++i) {
        const Text& list = config.sections[i].missingNostripList;
        if (list.empty()) {
            continue;
        }
        std::string hostPath;
        (void)run.files.fileSystem().hostPath(list, hostPath);
        run.exitStatus = 1;
        warn(run, std::string(config.configPath) + ": the no-strip list " + std::string(list) +
                      " (host path " + hostPath + ") of search section " + std::to_string(i + 1) +
                      " does not exist, so it keeps no sender's messages from stripping (check "
                      "NOSTRIP_LIST)");
    }
}

bool bodyDirectoryMissing(RunState& run) {
    std::string hostDir;
    return run.counters.missingBodies >= 1 &&
           run.files.fileSystem().directoryOf(run.params.bodyDir, hostDir) != FailureCode::none;
}

void reportMissingBodies(RunState& run) {
    if (run.counters.missingBodies < 1) {
        return;
    }
    const std::string count = std::to_string(static_cast<long>(run.counters.missingBodies));
    const std::string config = currentConfig(run);
    const std::string bodyDir = run.params.bodyDir.empty() ? "." : std::string(run.params.bodyDir);
    run.counters.missingBodies = 0;
    std::string hostDir;
    FileSystem& fs = run.files.fileSystem();
    if (const FsResult found = fs.directoryOf(run.params.bodyDir, hostDir);
        found != FailureCode::none) {
        run.exitStatus = 1;
        const HostDetail& missing = found.detail;
        warn(run, config + ": the body directory " + bodyDir + " (host path " + missing.hostPath +
                      ") does not exist; " + count +
                      " selected messages had no body file (check MSG_DIR in PARMS.BB); " +
                      notRewritten(config));
        return;
    }
    warn(run, config + ": " + count + " selected messages had no body file in " + bodyDir +
                  " (host path " + hostDir + ")");
}

// Previews share the lock, so it may have several holders.
std::string heldByAnotherRun(std::string_view holders) {
    return holders.empty() ? std::string("held by another process, which the system does not name")
                           : std::string(holders);
}

}  // namespace velkor
