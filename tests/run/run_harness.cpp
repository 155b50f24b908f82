#include "run_harness.hpp"

#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "core/run_state.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/transcript_console.hpp"
#include "run/command_line.hpp"
#include "run/run_driver.hpp"

namespace velkor::test {

namespace {

class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) == nullptr || chdir(dir.c_str()) != 0) {
            throw std::runtime_error("cannot enter " + dir);
        }
        previous_ = buffer;
    }
    ~CurrentDir() { (void)chdir(previous_.c_str()); }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::string previous_;
};

}  // namespace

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
