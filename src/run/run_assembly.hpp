#pragma once
// The one place a run is put together from a parsed command line: the file system it
// is given, the preview's file system around it for --dry-run, the run state with its options, and
// the parts the caller brings (the console, the clock, where standard error lines go,
// the stop signal). The program's main and the tests' harness both run through it.

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

#include "platform/clock.hpp"
#include "platform/consoles/console.hpp"
#include "platform/files/file_system.hpp"
#include "platform/files/root_trust.hpp"
#include "platform/guards/run_lock.hpp"
#include "run/command_line.hpp"

namespace velkor {

// Makes the file system a run uses out of the one it would use (a decorator around it,
// for the tests' fault injection).
using FileSystemDecorator = std::function<std::unique_ptr<FileSystem>(FileSystem& real)>;

struct RunParts {
    Console& console;
    Clock& clock;
    std::ostream* errors = nullptr;
    // Standard error is a terminal: the run ends with its figures there.
    bool errorsOnTerminal = false;
    const std::atomic<int>* stop = nullptr;
    FileSystemDecorator decorate = {};
    // Told when the run is about to wait for the lock another run holds (--wait).
    std::function<void(const std::string& holders)> waiting = {};
    // Set for a run that acts as root (see RunContext::othersWhoMayWrite).
    std::function<OtherWriter(const std::string& hostDir)> othersWhoMayWrite = {};
    std::function<OtherWriter(std::string_view dosPath)> othersWhoMayChangeFile = {};
    // How long the journal may grow before it is begun anew; 0 for the run's own limit.
    std::size_t journalBytes = 0;
};

// How the host options ask the run to share the base: --no-lock, --wait, and a preview
// takes the lock shared.
LockPolicy lockPolicyOf(const HostOptions& host);

// Runs the whole run on the file system and gives its exit status. disk is the host's
// (PosixFileSystem, made with the drive mappings and lockPolicyOf the host options) or one
// a test holds in memory; a preview wraps it.
int runCommandLine(const CommandLine& line, FileSystem& disk, const RunParts& parts);

}  // namespace velkor
