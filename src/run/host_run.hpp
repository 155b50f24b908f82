#pragma once
// A run on the host: the user it acts as taken and the directory it runs in locked first,
// then the host's parts of the run made in the order they depend on, and the run through
// runCommandLine.

#include "platform/clock.hpp"
#include "platform/consoles/host_console.hpp"
#include "platform/files/posix_file_system.hpp"
#include "platform/guards/stop_signals.hpp"
#include "run/command_line.hpp"

namespace velkor {

// The members are made in the order they stand: the stop signals first, since every
// thread made after them inherits their blocked signals (the disk's flush and closing
// threads among them), and the disk last.
struct HostRun {
    // actsAsRoot: the run kept root's identity, and writes only where root alone can.
    explicit HostRun(const CommandLine& line, bool actsAsRoot = false);
    int run(const CommandLine& line);

    bool actsAsRoot;

    StopSignals signals;
    SystemClock clock;
    HostConsole console;
    PosixFileSystem disk;
};

// The whole run of the program for the command line: the user it acts as taken first
// (2 or 1 when that cannot be), then 75 when another run holds the directory, else the
// run's exit status.
int runOnHost(const CommandLine& line);

}  // namespace velkor
