#include "run_harness.hpp"

#include <sstream>

#include "core/run_state.hpp"
#include "platform/dry_run_file_system.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/transcript_console.hpp"
#include "run/command_line.hpp"
#include "run/run_driver.hpp"
#include "support/current_dir.hpp"

namespace velkor::test {

namespace {

struct HostSide {
    const std::atomic<int>* stop = nullptr;
    std::ostream* errors = nullptr;
};

int runWith(const TempDir& dir, const RunSetup& setup, Console& console,
            const FileSystemDecorator& decorate, const HostSide& host = {}) {
    const CommandLine line = parseCommandLine(setup.arguments);
    CurrentDir inside(dir.path());
    PosixFileSystem real(line.host.drives);
    DryRunFileSystem preview(real);
    const bool dryRun = setup.dryRun || line.host.dryRun;
    FileSystem& disk = dryRun ? static_cast<FileSystem&>(preview) : real;
    std::unique_ptr<FileSystem> decorated = decorate ? decorate(disk) : nullptr;
    FileSystem& fs = decorated ? *decorated : disk;
    FixedClock fixed(setup.time);
    RunState run(fs, console, setup.clock != nullptr ? *setup.clock : fixed);
    run.options = parseRunOptions(line.tail);
    run.dryRun = dryRun;
    run.stopSignal = host.stop;
    run.errors = host.errors;
    runVelkor(run);
    return run.exitStatus;
}

}  // namespace

void runIn(const TempDir& dir, const RunSetup& setup, Console& console) {
    runWith(dir, setup, console, nullptr);
}

std::string runIn(const TempDir& dir, const RunSetup& setup) {
    return runIn(dir, setup, nullptr);
}

std::string runIn(const TempDir& dir, const RunSetup& setup, const FileSystemDecorator& decorate) {
    std::ostringstream transcript;
    TranscriptConsole console(transcript);
    runWith(dir, setup, console, decorate);
    return transcript.str();
}

RunOutcome runWithStop(const TempDir& dir, const RunSetup& setup,
                       const FileSystemDecorator& decorate, const std::atomic<int>* stop,
                       std::ostream& errors) {
    std::ostringstream transcript;
    TranscriptConsole console(transcript);
    const int status = runWith(dir, setup, console, decorate, HostSide{stop, &errors});
    return {transcript.str(), status};
}

}  // namespace velkor::test
