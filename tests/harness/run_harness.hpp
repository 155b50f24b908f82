#pragma once
// Runs Velkor in-process on a test directory: the directory is the current directory for
// the run, the clock is fixed unless the setup brings one, and the console is the plain
// transcript.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/files/background_close.hpp"
#include "platform/files/file_system.hpp"
#include "run/run_assembly.hpp"
#include "support/temp_dir.hpp"

namespace velkor::test {

// 22 Dec 2026, 14:05:33.
inline constexpr LocalTime testTime{2026, 12, 22, 14, 5, 33, 0};

struct RunSetup {
    std::vector<std::string> arguments;
    LocalTime time = testTime;
    bool dryRun = false;
    Clock* clock = nullptr;  // the run's clock; a clock fixed at time when none
    // How long the run's journal may grow before it is begun anew; 0 for the run's own.
    std::size_t journalBytes = 0;
    std::ostream* errors = nullptr;  // where the run's standard error lines go; none when null
    // How the disk's closing thread closes a batch's old bodies.
    BackgroundClose::CloseCall closeOldFiles = BackgroundClose::hostClose;
};

// The console transcript of a whole run.
std::string runIn(const TempDir& dir, const RunSetup& setup);

// The same, with the run's file operations going through the decorated file system.
std::string runIn(const TempDir& dir, const RunSetup& setup, const FileSystemDecorator& decorate);

// A run's transcript and exit status.
struct RunOutcome {
    std::string transcript;
    int exitStatus = 0;
};

// The transcript of a whole run and its exit status.
RunOutcome runOutcomeIn(const TempDir& dir, const RunSetup& setup);
// The same, with the run's file operations going through the decorated file system.
RunOutcome runOutcomeIn(const TempDir& dir, const RunSetup& setup,
                        const FileSystemDecorator& decorate);

}  // namespace velkor::test
