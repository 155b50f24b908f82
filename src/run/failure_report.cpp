#include "run/failure_report.hpp"

#include <string>

#include "core/constants.hpp"
#include "core/number.hpp"
#include "msgbase/index_layout.hpp"

namespace velkor {

namespace {

// The DOS path leads and the host path follows in brackets; a host path alone stands without them.
// With neither the result is empty, and reportFailure then leaves out the colon too.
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
        // Leaves the switch because the answer here depends on how far the configuration had come:
        // one that failed while being opened is skipped, a later failure leaves it not rewritten.
        case RunStep::configuration:
            break;
    }
    if (place.openingConfig) {
        return place.config + " skipped";
    }
    return notRewritten(place.config);
}

// A failure of the message's own body, whose consequence its code's row says.
bool isOfTheMessagesBody(const RunState& run, const Failure& failure) {
    const FailurePlace& place = failure.place();
    return place.step == RunStep::configuration && !place.openingConfig &&
           !place.msgNumberText.empty() &&
           failure.path() == bodyFilePath(run.params.bodyDir, place.msgNumberText);
}

// A PARMS.BB that is not there most often means the run is not in the BBS's directory.
bool isTheMissingParameterFile(const Failure& failure, const FailureRow& row) {
    return failure.place().step == RunStep::parameters && failure.path() == paramFileName &&
           row.console == ConsoleLine::fileNotFound;
}

std::string consequenceFor(const RunState& run, const Failure& failure, const FailureRow& row) {
    if (isTheMissingParameterFile(failure, row)) {
        return consequenceOf(failure.place()) +
               "; run velkor in the BBS's directory, where its PARMS.BB lies";
    }
    if (isOfTheMessagesBody(run, failure)) {
        return failure.place().config + std::string(row.ofTheBody);
    }
    return consequenceOf(failure.place());
}

bool isOfTheIndex(const RunState& run, const Failure& failure) {
    return !run.params.indexFile.empty() && failure.path() == run.params.indexFile;
}

}  // namespace

std::string notRewritten(const Text& config) {
    return config + std::string(lookedAtAgain);
}

void reportFailure(RunState& run, const Failure& failure, const FailureRow& row) {
    run.exitStatus = 1;
    if (run.errors == nullptr) {
        return;
    }
    const FailurePlace& place = failure.place();
    std::string line = "velkor: ";
    if (const std::string subject = subjectOf(failure); !subject.empty()) {
        line += subject + ": ";
    }
    line += failure.detail().known() ? failure.detail().reason : std::string(row.meaning);
    if (isOfTheIndex(run, failure)) {
        line += row.ofTheIndex;
    }
    line += " (Error # " + std::to_string(failure.number());
    if (!place.msgNumberText.empty() && place.step == RunStep::configuration &&
        !place.openingConfig) {
        line += " at msg. #" + std::string(place.msgNumberText);
    }
    line += "; " + consequenceFor(run, failure, row) + ")\n";
    *run.errors << line;
}

void writeConsoleLine(Console& console, const Failure& failure, const FailureRow& row) {
    const FailurePlace& place = failure.place();
    switch (row.console) {
        case ConsoleLine::fileNotFound:
            if (place.openingConfig) {
                console.writeLine(
                    {"Couldn't find Config.file ", place.config, " Velkor aborting this file ! "});
            } else {
                console.writeLine({" File not found "});
            }
            break;
        case ConsoleLine::pathNotFound:
            console.writeLine({"Can't find the path to ", failure.path(), " Velkor aborting ! "});
            break;
        case ConsoleLine::errorNumber:
            console.writeLine({"Error #", numberItem(static_cast<float>(failure.number())),
                               "Msg.# ", place.msgNumberText, " Aborted "});
            break;
    }
}

Text currentConfig(const RunState& run) {
    // configIndex counts from 1, with 0 for none yet: index 2 names configFiles[1], and an index
    // past the end gives an empty name.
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
