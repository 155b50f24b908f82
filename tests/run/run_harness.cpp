#include "run_harness.hpp"

#include <sstream>

#include "platform/consoles/transcript_console.hpp"
#include "platform/files/posix_file_system.hpp"
#include "run/command_line.hpp"
#include "run/run_assembly.hpp"
#include "support/current_dir.hpp"

namespace velkor::test {

namespace {

struct HostSide {
    const std::atomic<int>* stop = nullptr;
    std::ostream* errors = nullptr;
};

int runWith(const TempDir& dir, const RunSetup& setup, Console& console,
            const FileSystemDecorator& decorate, const HostSide& host = {}) {
    CommandLine line = parseCommandLine(setup.arguments);
    line.host.dryRun = line.host.dryRun || setup.dryRun;
    CurrentDir inside(dir.path());
    FixedClock fixed(setup.time);
    PosixFileSystem disk(line.host.drives, lockPolicyOf(line.host));
    return runCommandLine(line, disk,
                          RunParts{.console = console,
                                   .clock = setup.clock != nullptr ? *setup.clock : fixed,
                                   .errors = host.errors,
                                   .stop = host.stop,
                                   .decorate = decorate});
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
