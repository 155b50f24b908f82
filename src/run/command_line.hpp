#pragma once
// The command line: leading host options (every word that starts with a dash, up to an
// optional "--"), then the command tail (the remaining arguments joined by single blanks)
// with its switches and configuration list.

#include <string>
#include <vector>

#include "core/run_options.hpp"
#include "platform/files/drive_map.hpp"

namespace velkor {

struct HostOptions {
    bool help = false;
    bool version = false;
    bool dryRun = false;
    bool stats = false;  // --stats: the run's figures on standard error, terminal or not
    DriveMap drives;
    bool lock = true;         // false: --no-lock
    bool wait = false;        // --wait or --wait=SECONDS
    double waitSeconds = -1;  // the most --wait=SECONDS waits; below 0 for no limit
    std::size_t batch = 0;    // --batch=N: bodies put in place together; 0 for the default
    std::string user;         // --user=NAME: the user the run acts as; empty for the default
};

struct CommandLine {
    HostOptions host;
    Text tail;               // as readCommandTail makes it
    std::string usageError;  // set when a host option is unknown or malformed
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);
// Leading blanks removed, cut at a CR or zero byte, a to z upper-cased.
Text readCommandTail(std::string_view raw);
RunOptions parseRunOptions(const Text& tail);

}  // namespace velkor
