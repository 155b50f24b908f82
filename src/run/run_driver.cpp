#include "run/run_driver.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "config/config_reader.hpp"
#include "config/config_writer.hpp"
#include "core/clock_text.hpp"
#include "core/constants.hpp"
#include "core/files_by_path.hpp"
#include "core/number.hpp"
#include "core/text.hpp"
#include "msgbase/index_scan.hpp"
#include "platform/guards/run_journal.hpp"
#include "platform/guards/stop_signals.hpp"
#include "run/failure_handler.hpp"
#include "run/failure_report.hpp"
#include "run/host_params_reader.hpp"
#include "run/journal_start.hpp"
#include "run/run_stats_line.hpp"
#include "run/shared_directories.hpp"
#include "run/status_progress.hpp"
#include "strip/body_batch.hpp"
#include "strip/report_file.hpp"
#include "strip/strip_job.hpp"

namespace velkor {

namespace {

enum class ConfigOutcome { finished, malformed, stopped, endedBefore };

std::vector<ScanStretch> scanStretchesOf(const std::vector<JournalStretch>& done) {
    std::vector<ScanStretch> stretches;
    for (const JournalStretch& stretch : done) {
        stretches.push_back({stretch.top, stretch.msgNumber, stretch.section});
    }
    return stretches;
}

struct ConfigResult {
    ConfigOutcome outcome = ConfigOutcome::finished;
    std::optional<BadConfigLine> badLine;  // of a malformed configuration
};

// The cursor is put back where it stood at start; from the status line's own row it
// goes to the row below, so that the closing status line stays in sight.
void saveCursor(RunState& run) {
    CursorPos pos = run.console.readCursor();
    if (pos.row == statusRow) {
        pos.row = screenRows;
    }
    run.savedCursor = pos;
}

void showPreview(RunState& run, std::size_t from) {
    for (std::size_t i = from; i < run.preview.size(); ++i) {
        const PreviewEntry& entry = run.preview[i];
        run.console.writeLine({"SRV>:Velkor would remove", numberItem(entry.headersRemoved),
                               "headers (", digitsText(entry.bytesRemoved), " bytes) from msg. #",
                               std::string(entry.msgNumberText())});
    }
}

// The scan of one configuration, with its progress on the status line while it runs
// long; the progress is cleared before anything else is written.
// Every stripped body is in place when it returns.
void scanShowingProgress(RunState& run, const StripConfig& config, ScanState& scan,
                         std::string_view statusLine, BodyBatch& batch) {
    StripJob job(batch);
    StatusProgress progress(run, statusLine, rightText(currentConfig(run), 8));
    scanMessageIndex(run, config, scan, job, &progress);
    batch.commit(run);
}

// Steps 4 to 10 for the configuration that the configuration index names.
ConfigResult runOneConfiguration(RunState& run, BodyBatch& batch) {
    ScanState scan;
    Text& entry = run.options.configFiles[run.configIndex - 1];
    const Text configPath = joinText(run.params.homeDir, entry);
    entry = configPath;
    const Text statusLine = Text("SRV>:Velkor ") + Text(versionText) + " processing " +
                            rightText(configPath, 8) + " started" + blanks(10);
    showStatusLine(run, statusLine);
    if (run.journal.endedWithAFailureBefore(run.configIndex)) {
        warn(run, std::string(configPath) +
                      ": the run cut short ended it with a failure; as in that run, it is not "
                      "scanned again and not rewritten");
        return {ConfigOutcome::endedBefore, std::nullopt};
    }
    run.configOpen = true;
    run.files.openForLines(mainChannel, configPath);
    run.configOpen = false;
    const FileVersion asRead = run.files.versionOf(mainChannel);
    run.counters.missingBodies = 0;
    ConfigReading reading = readStripConfig(run, configPath);
    warnOfUnixLineEnds(run);
    if (!reading.config) {
        return {ConfigOutcome::malformed, reading.badLine};
    }
    StripConfig& config = *reading.config;
    // The journal's records say from here on which configuration is in hand; a scan that
    // a run cut short left half done goes on where it had come.
    scan.done = scanStretchesOf(run.journal.startConfiguration(
        run.configIndex, std::string(configPath), std::bit_cast<std::uint32_t>(config.lastMsg)));
    const std::size_t previewFrom = run.preview.size();
    scanShowingProgress(run, config, scan, statusLine, batch);
    if (run.stopRequested()) {
        return {ConfigOutcome::stopped, std::nullopt};  // not rewritten, as after a failure
    }
    // Messages whose bodies were not found for want of their directory are looked at
    // again once MSG_DIR is mended: LAST_MSG stays.
    // A configuration that the sysop changed while it was scanned keeps the change.
    if (!bodyDirectoryMissing(run) && !writeStripConfig(run, config, scan.newestMsg, asRead)) {
        warn(run, std::string(configPath) +
                      " changed during the run and was left as it is: not rewritten, its "
                      "messages are looked at again next run");
        run.exitStatus = 1;
    }
    showPreview(run, previewFrom);
    ++run.stats.configurationsDone;
    return {ConfigOutcome::finished, std::nullopt};
}

void startRun(RunState& run) {
    run.step = RunStep::starting;
    runHandlingFailure(run, [&] {
        run.files.closeAll();
        run.configIndex = 0;
        startReport(run);
    });
}

// What the batches wrote in place (the index sizes, the report and log entries) is flushed
// before the journal, which holds it, goes.
void flushWhatTheRunWrote(RunState& run) {
    flushFile(run.files.fileSystem(), run.params.indexFile);
    flushFile(run.files.fileSystem(), reportFileName);
    if (run.options.writeLog) {
        flushFile(run.files.fileSystem(), joinText(run.params.homeDir, logFileName));
    }
}

// The end of the run completes once: a failure while the report file is finished is
// reported, and the run goes on to the closing status line. A failure of the flushes keeps
// the journal for the next run: what it holds may not be on the disk.
void finishRun(RunState& run) {
    run.step = RunStep::finishing;
    if (const std::optional<Failure> failure = failureFrom([&] { flushWhatTheRunWrote(run); })) {
        run.journal.keepForNextRun();
        handleFailure(run, *failure);
    }
    runHandlingFailure(run, [&] {
        finishReport(run);
        run.files.closeAll();
    });
    showStatusLine(run, Text("SRV>:Velkor ran at (") + timeText(run.clock) + ") " +
                            numberText(run.counters.processedCount) + " Files processed " +
                            blanks(30));
}

void endRun(RunState& run) {
    run.files.closeAllQuietly();
    run.journal.finish();
    run.console.putCursorBack(run.savedCursor);
}

// A stop asked for by a signal: the body in hand is done, the configuration in progress
// is not rewritten, and the journal stays, so the next run keeps this run's report
// entries and goes on with the configuration where its scan had come.
void stopOnSignal(RunState& run) {
    run.files.closeAllQuietly();
    run.console.putCursorBack(run.savedCursor);
    run.exitStatus = 128 + run.stoppedBy;
    if (run.errors != nullptr) {
        *run.errors << "velkor: stopped by signal " << run.stoppedBy << " ("
                    << signalName(run.stoppedBy) << ")";
        if (const Text config = currentConfig(run); !config.empty()) {
            *run.errors << "; " << notRewritten(config);
        }
        *run.errors << "\n";
    }
}

// One run per base: another run that holds the message index makes this one give up
// before it has touched anything or written to the console.
bool lockTheBase(RunState& run) {
    const LockResult lock =
        lockMessageIndex(run.files.fileSystem(), run.params.indexFile, run.lock);
    if (lock == LockOutcome::taken) {
        return true;
    }
    run.exitStatus = lockRefusedStatus;
    if (run.errors != nullptr) {
        if (lock == LockOutcome::heldByAnother) {
            *run.errors << "velkor: the message index " << run.params.indexFile << " ("
                        << lock.detail.hostPath << ") is " << heldByAnotherRun(lock.detail.reason)
                        << "\n";
        } else {
            *run.errors << "velkor: cannot lock the message index " << run.params.indexFile << " ("
                        << lock.detail.hostPath << "): " << lock.detail.reason
                        << " (start with --no-lock to run without the lock)\n";
        }
    }
    return false;
}

}  // namespace

void runVelkor(RunState& run) {
    run.stats.startMs = run.clock.steadyMilliseconds();
    if (!takesInstructionsFromRootAlone(run)) {
        return;
    }
    const std::optional<Failure> paramsFailure =
        failureFrom([&] { run.params = readHostParams(run); });
    if ((!paramsFailure && (!writesOnlyWhereRootAlone(run) || !lockTheBase(run))) ||
        !startJournal(run)) {
        run.files.closeAllQuietly();
        return;
    }
    saveCursor(run);
    if (paramsFailure) {
        handleFailure(run, *paramsFailure);
    } else {
        warnOfUnixLineEnds(run);
        startRun(run);
    }
    runConfigurations(run);
}

void runConfigurations(RunState& run) {
    while (run.configIndex < run.options.configFiles.size() && !run.stopRequested()) {
        ++run.configIndex;
        run.step = RunStep::configuration;
        BodyBatch batch(run.files.fileSystem(), run.batch);
        ConfigResult result;
        const bool done = runHandlingFailure(
            run,
            [&] {
                result = runOneConfiguration(run, batch);
                if (result.outcome != ConfigOutcome::malformed) {
                    run.files.closeAll();
                }
            },
            &batch);
        if (!done) {
            run.journal.configurationFailed(run.configIndex);
        }
        if (result.outcome == ConfigOutcome::malformed) {
            stopOnBadConfig(run, result.badLine);
            return;
        }
        run.stats.bodiesMissing += static_cast<std::int64_t>(run.counters.missingBodies);
        reportMissingBodies(run);
    }
    if (run.stopRequested()) {
        stopOnSignal(run);
        tellRunStats(run);
        return;
    }
    finishRun(run);
    endRun(run);
    tellRunStats(run);
}

void showStatusLine(RunState& run, std::string_view text) {
    run.console.showStatus(leftText(text, statusLineLength));
}

// Ends the run: the caller returns straight to the end of the program.
void stopOnBadConfig(RunState& run, const std::optional<BadConfigLine>& badLine) {
    run.exitStatus = 1;
    const Text& configPath = run.options.configFiles[run.configIndex - 1];
    if (badLine) {
        warn(run, std::string(configPath) + " " + describeBadLine(*badLine));
    } else {
        warn(run, std::string(configPath) +
                      ": malformed configuration file (it ends before its END_SEARCH line); the "
                      "run stops here, and it and the configurations after it are not processed");
    }
    run.console.writeLine(
        {"SRV>:Bad ", configPath, " configuration file, NO ACTION TAKEN , reconfigure  "});
    run.console.writeLine({"SRV>:Velkor processing ended.", blanks(40)});
    endRun(run);
    tellRunStats(run);
}

}  // namespace velkor
