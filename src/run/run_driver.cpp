#include "run/run_driver.hpp"

#include "config/config_reader.hpp"
#include "config/config_writer.hpp"
#include "core/clock_text.hpp"
#include "core/constants.hpp"
#include "core/number.hpp"
#include "core/text.hpp"
#include "msgbase/index_scan.hpp"
#include "run/host_params_reader.hpp"
#include "run/status_progress.hpp"
#include "strip/message_job.hpp"
#include "strip/report_file.hpp"

namespace velkor {

namespace {

enum class ConfigOutcome { finished, malformed };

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
void scanShowingProgress(RunState& run, const StripConfig& config, ScanState& scan,
                         std::string_view statusLine) {
    StripJob job;
    StatusProgress progress(run, statusLine);
    scanMessageIndex(run, config, scan, job, &progress);
}

// Steps 4 to 10 for the configuration that the configuration index names.
ConfigOutcome runOneConfiguration(RunState& run) {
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
    std::optional<StripConfig> config = readStripConfig(run, configPath);
    if (!config) {
        return ConfigOutcome::malformed;
    }
    const std::size_t previewFrom = run.preview.size();
    scanShowingProgress(run, *config, scan, statusLine);
    writeStripConfig(run, *config, scan.newestMsg);
    showPreview(run, previewFrom);
    return ConfigOutcome::finished;
}

// A run killed while it wrote a body or a configuration file leaves its replacement
// file behind; a run that rewrites nothing in that directory would never take it over.
void removeStaleReplacements(RunState& run) {
    run.files.removeStaleReplacement(run.params.bodyDir);
    run.files.removeStaleReplacement(run.params.homeDir);
}

void startRun(RunState& run) {
    try {
        run.params = readHostParams(run);
    } catch (const Failure& failure) {
        handleFailure(run, failure);
        return;
    }
    try {
        run.files.closeAll();
        run.configIndex = 0;
        removeStaleReplacements(run);
        startReport(run);
    } catch (const Failure& failure) {
        handleFailure(run, failure);
    }
}

// The end of the run completes once: a failure while the report file is finished is
// reported, and the run goes on to the closing status line.
void finishRun(RunState& run) {
    try {
        finishReport(run);
        run.files.closeAll();
    } catch (const Failure& failure) {
        handleFailure(run, failure);
    }
    showStatusLine(run, Text("SRV>:Velkor ran at (") + timeText(run.clock) + ") " +
                            numberText(run.processedCount) + " Files processed " + blanks(30));
}

void endRun(RunState& run) {
    run.files.closeAllQuietly();
    run.console.placeCursor(run.savedCursor);
}

}  // namespace

void runVelkor(RunState& run) {
    saveCursor(run);
    startRun(run);
    runConfigurations(run);
}

void runConfigurations(RunState& run) {
    while (run.configIndex < run.options.configFiles.size()) {
        ++run.configIndex;
        try {
            if (runOneConfiguration(run) == ConfigOutcome::malformed) {
                stopOnBadConfig(run);
                return;
            }
            run.files.closeAll();
        } catch (const Failure& failure) {
            handleFailure(run, failure);
        }
    }
    finishRun(run);
    endRun(run);
}

void showStatusLine(RunState& run, std::string_view text) {
    run.console.showStatus(leftText(text, statusLineLength));
}

// Ends the run: the caller returns straight to the end of the program.
void stopOnBadConfig(RunState& run) {
    const Text& configPath = run.options.configFiles[run.configIndex - 1];
    run.console.writeLine(
        {"SRV>:Bad ", configPath, " configuration file, NO ACTION TAKEN , reconfigure  "});
    run.console.writeLine({"SRV>:Velkor processing ended.", blanks(40)});
    endRun(run);
}

void handleFailure(RunState& run, const Failure& failure) {
    run.files.closeAllQuietly();
    run.console.bell();
    const bool openingConfig = run.configOpen;
    // The flag stands only while a configuration file is being opened.
    run.configOpen = false;
    switch (failure.code()) {
        case FailureCode::fileNotFound:
            if (openingConfig) {
                run.console.writeLine({"Couldn't find Config.file ",
                                       run.options.configFiles[run.configIndex - 1],
                                       " Velkor aborting this file ! "});
            } else {
                run.console.writeLine({" File not found "});
            }
            break;
        case FailureCode::pathNotFound:
            run.console.writeLine(
                {"Can't find the path to ", failure.path(), " Velkor aborting ! "});
            break;
        default:
            run.console.writeLine({"Error #", numberItem(static_cast<float>(failure.number())),
                                   "Msg.# ", run.msgNumberText, " Aborted "});
            run.processedCount = 0;
            break;
    }
    run.console.writeLine({});
}

}  // namespace velkor
