#include "run_harness.hpp"

#include <sstream>

#include "core/run_state.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/transcript_console.hpp"
#include "run/command_line.hpp"
#include "run/run_driver.hpp"
#include "support/current_dir.hpp"

namespace velkor::test {

std::string runIn(const TempDir& dir, const RunSetup& setup) {
    const CommandLine line = parseCommandLine(setup.arguments);
    CurrentDir inside(dir.path());
    PosixFileSystem fs(line.host.drives);
    std::ostringstream transcript;
    TranscriptConsole console(transcript);
    FixedClock clock(setup.time);
    RunState run(fs, console, clock);
    run.options = parseRunOptions(line.tail);
    run.dryRun = setup.dryRun || line.host.dryRun;
    runVelkor(run);
    return transcript.str();
}

}  // namespace velkor::test
