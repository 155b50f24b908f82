#include "run_harness.hpp"

#include <sstream>

#include "core/run_state.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/transcript_console.hpp"
#include "run/command_line.hpp"
#include "run/run_driver.hpp"
#include "support/current_dir.hpp"

namespace velkor::test {

void runIn(const TempDir& dir, const RunSetup& setup, Console& console) {
    const CommandLine line = parseCommandLine(setup.arguments);
    CurrentDir inside(dir.path());
    PosixFileSystem fs(line.host.drives);
    FixedClock clock(setup.time);
    RunState run(fs, console, clock);
    run.options = parseRunOptions(line.tail);
    run.dryRun = setup.dryRun || line.host.dryRun;
    runVelkor(run);
}

std::string runIn(const TempDir& dir, const RunSetup& setup) {
    std::ostringstream transcript;
    TranscriptConsole console(transcript);
    runIn(dir, setup, console);
    return transcript.str();
}

}  // namespace velkor::test
