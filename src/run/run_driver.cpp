#include "run/run_driver.hpp"

#include <algorithm>
#include <utility>

#include "config/config_reader.hpp"
#include "config/config_writer.hpp"
#include "core/clock_text.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"
#include "core/text.hpp"
#include "msgbase/index_scan.hpp"
#include "platform/guards/run_journal.hpp"
#include "platform/guards/stop_signals.hpp"
#include "run/failure_handler.hpp"
#include "run/failure_report.hpp"
#include "run/host_params_reader.hpp"
#include "run/journal_start.hpp"
#include "run/shared_directories.hpp"
#include "run/status_progress.hpp"
#include "strip/body_batch.hpp"
#include "strip/message_job.hpp"
#include "strip/report_file.hpp"

namespace velkor {

namespace {

enum class ConfigOutcome { finished, malformed, stopped };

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
                               entry.msgNumberText});
    }
}

// The scan of one configuration, with its progress on the status line while it runs
// long; the progress is cleared before anything else is written.
// Every stripped body is in place when it returns.
void scanShowingProgress(RunState& run, const StripConfig& config, ScanState& scan,
                         std::string_view statusLine, BodyBatch& batch) {
    StripJob job(run.files.fileSystem(), batch);
    StatusProgress progress(run, statusLine, rightText(currentConfig(run), 8));
    scanMessageIndex(run, config, scan, job, &progress);
    batch.commit(run);
}

// Steps 4 to 10 for the configuration that the configuration index names.
ConfigOutcome runOneConfiguration(RunState& run, BodyBatch& batch) {
    ScanState scan;
    Text& entry = run.options.configFiles[run.configIndex - 1];
    const Text configPath = joinText(run.params.homeDir, entry);
    entry = configPath;
    const Text statusLine = Text("SRV>:Velkor ") + Text(versionText) + " processing " +
                            rightText(configPath, 8) + " started" + blanks(10);
    showStatusLine(run, statusLine);
    run.configOpen = true;
    run.files.openForLines(mainChannel, configPath);
    run.configOpen = false;
    run.counters.missingBodies = 0;
    std::optional<StripConfig> config = readStripConfig(run, configPath);
    warnOfUnixLineEnds(run);
    if (!config) {
        return ConfigOutcome::malformed;
    }
    warnOfMissingNostripLists(run, *config);
    if (config->sectionsDropped) {
        warn(run, std::string(configPath) + ": search sections beyond the " +
                      std::to_string(maxSections) +
                      "th are not read, and the rewrite of the file drops them");
    }
    const std::size_t previewFrom = run.preview.size();
    scanShowingProgress(run, *config, scan, statusLine, batch);
    if (run.stopRequested()) {
        return ConfigOutcome::stopped;  // not rewritten, as after a failure
    }
    // Messages whose bodies were not found for want of their directory are looked at
    // again once MSG_DIR is mended: LAST_MSG stays.
    if (!bodyDirectoryMissing(run)) {
        writeStripConfig(run, *config, scan.newestMsg);
    }
    showPreview(run, previewFrom);
    return ConfigOutcome::finished;
}

void startRun(RunState& run) {
    run.step = RunStep::starting;
    try {
        run.files.closeAll();
        run.configIndex = 0;
        startReport(run);
    } catch (const Failure& failure) {
        handleFailure(run, failure);
    }
}

// What the batches wrote in place (the index sizes, the report and log entries) is flushed
// before the journal, which holds it, goes.
void flushWhatTheRunWrote(RunState& run) {
    run.files.flushFile(run.params.indexFile);
    run.files.flushFile(reportFileName);
    if (run.options.writeLog) {
        run.files.flushFile(joinText(run.params.homeDir, logFileName));
    }
}

// The end of the run completes once: a failure while the report file is finished is
// reported, and the run goes on to the closing status line. A failure of the flushes keeps
// the journal for the next run: what it holds may not be on the disk.
void finishRun(RunState& run) {
    run.step = RunStep::finishing;
    try {
        flushWhatTheRunWrote(run);
    } catch (const Failure& failure) {
        run.journal.keepForNextRun();
        handleFailure(run, failure);
    }
    try {
        finishReport(run);
        run.files.closeAll();
    } catch (const Failure& failure) {
        handleFailure(run, failure);
    }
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
// entries and looks at the configuration's messages again.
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
    std::optional<Failure> paramsFailure;
    try {
        run.params = readHostParams(run);
    } catch (const Failure& failure) {
        paramsFailure = failure;
    }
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
        try {
            const ConfigOutcome outcome = runOneConfiguration(run, batch);
            if (outcome == ConfigOutcome::malformed) {
                stopOnBadConfig(run);
                return;
            }
            run.files.closeAll();
        } catch (const Failure& failure) {
            handleFailure(run, failure, &batch);
        }
        reportMissingBodies(run);
    }
    if (run.stopRequested()) {
        stopOnSignal(run);
        return;
    }
    finishRun(run);
    endRun(run);
}

void showStatusLine(RunState& run, std::string_view text) {
    run.console.showStatus(leftText(text, statusLineLength));
}

// Ends the run: the caller returns straight to the end of the program.
void stopOnBadConfig(RunState& run) {
    run.exitStatus = 1;
    const Text& configPath = run.options.configFiles[run.configIndex - 1];
    warn(run, std::string(configPath) +
                  ": malformed configuration file (it ends before its END_SEARCH line); the run "
                  "stops here, and it and the configurations after it are not processed");
    run.console.writeLine(
        {"SRV>:Bad ", configPath, " configuration file, NO ACTION TAKEN , reconfigure  "});
    run.console.writeLine({"SRV>:Velkor processing ended.", blanks(40)});
    endRun(run);
}

}  // namespace velkor
