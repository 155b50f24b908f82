#include "run_harness.hpp"

#include <sstream>

#include "platform/consoles/transcript_console.hpp"
#include "platform/files/posix_file_system.hpp"
#include "run/command_line.hpp"
#include "run/run_assembly.hpp"
#include "support/current_dir.hpp"
#include "support/fixed_clock.hpp"

namespace velkor::test {

namespace {

int runWith(const TempDir& dir, const RunSetup& setup, Console& console,
            const FileSystemDecorator& decorate) {
    CommandLine line = parseCommandLine(setup.arguments);
    line.host.dryRun = line.host.dryRun || setup.dryRun;
    CurrentDir inside(dir.path());
    FixedClock fixed(setup.time);
    PosixFileSystem disk(line.host.drives, setup.closeOldFiles);
    return runCommandLine(line, disk,
                          RunParts{.console = console,
                                   .clock = setup.clock != nullptr ? *setup.clock : fixed,
                                   .errors = setup.errors,
                                   .stop = nullptr,
                                   .decorate = decorate});
}

}  // namespace

std::string runIn(const TempDir& dir, const RunSetup& setup) {
    return runIn(dir, setup, nullptr);
}

std::string runIn(const TempDir& dir, const RunSetup& setup, const FileSystemDecorator& decorate) {
    std::ostringstream transcript;
    TranscriptConsole console(transcript);
    runWith(dir, setup, console, decorate);
    return transcript.str();
}

RunOutcome runOutcomeIn(const TempDir& dir, const RunSetup& setup) {
    return runOutcomeIn(dir, setup, nullptr);
}

RunOutcome runOutcomeIn(const TempDir& dir, const RunSetup& setup,
                        const FileSystemDecorator& decorate) {
    std::ostringstream transcript;
    TranscriptConsole console(transcript);
    const int status = runWith(dir, setup, console, decorate);
    return {transcript.str(), status};
}

}  // namespace velkor::test
