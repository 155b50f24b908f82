#include "run/host_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "core/constants.hpp"
#include "platform/consoles/control_bytes.hpp"
#include "platform/guards/run_identity.hpp"
#include "platform/guards/run_lock.hpp"
#include "run/failure_report.hpp"
#include "run/run_assembly.hpp"

namespace velkor {

namespace {

// "the directory it runs in, /srv/bbs," by its absolute path, where the system tells it.
std::string runDirectoryNamed() {
    std::error_code unknown;
    const std::filesystem::path path = std::filesystem::current_path(unknown);
    return unknown ? std::string("the directory it runs in")
                   : "the directory it runs in, " + path.string() + ",";
}

// The directory the run runs in is locked before any file is touched; the message index
// is locked too once PARMS.BB has named it.
bool directoryLocked(const LockPolicy& policy, HostLock& lock) {
    const LockResult result = lockRunDirectory(policy, lock);
    if (result == LockOutcome::heldByAnother) {
        std::cerr << escapedControls("velkor: " + runDirectoryNamed() + " is " +
                                     heldByAnotherRun(result.detail.reason))
                  << "\n";
    } else if (result == LockOutcome::cannotLock) {
        std::cerr << escapedControls(
                         "velkor: cannot lock the directory it runs in: " + result.detail.reason +
                         " (start with --no-lock to run without the lock)")
                  << "\n";
    }
    return result == LockOutcome::taken;
}

// A drive mapped to a directory that is not there is a mistyped option: refused before
// anything is read, as the other malformed options are.
bool drivesAreDirectories(const DriveMap& drives) {
    for (const auto& [letter, dir] : drives.directories) {
        std::error_code cause;
        if (!std::filesystem::is_directory(dir, cause)) {
            std::cerr << "velkor: --drive " << letter << ":=" << dir << ": " << dir
                      << " is not a directory"
                      << (cause ? " (" + cause.message() + ")" : std::string())
                      << "; try 'velkor --help'\n";
            return false;
        }
    }
    return true;
}

}  // namespace

HostRun::HostRun(const CommandLine& line, bool actsAsRoot)
    : actsAsRoot(actsAsRoot), disk(line.host.drives) {}

namespace {

// A run that waits says so where someone watches: on a terminal.
std::function<void(const std::string&)> waitingNotice(const HostOptions& host) {
    if (isatty(STDERR_FILENO) == 0) {
        return {};
    }
    const double seconds = host.waitSeconds;
    return [seconds](const std::string& holders) {
        std::cerr << "velkor: waiting"
                  << (seconds >= 0
                          ? " up to " + std::to_string(static_cast<long long>(seconds)) + " s"
                          : std::string())
                  << " for the run of " << (holders.empty() ? "another process" : holders)
                  << " to end\n";
    };
}

}  // namespace

int HostRun::run(const CommandLine& line) {
    std::function<OtherWriter(const std::string&)> directoryCheck;
    std::function<OtherWriter(std::string_view)> fileCheck;
    if (actsAsRoot) {
        disk.trustOnlyRoot();
        directoryCheck = [this](const std::string& hostDir) {
            return disk.otherWriterOfDirectory(hostDir);
        };
        fileCheck = [this](std::string_view dosPath) { return disk.otherWriterOfFile(dosPath); };
    }
    return runCommandLine(line, disk,
                          RunParts{.console = console.console(),
                                   .clock = clock,
                                   .errors = &console.errors(),
                                   .errorsOnTerminal = isatty(STDERR_FILENO) != 0,
                                   .stop = &signals.stop(),
                                   .decorate = {},
                                   .waiting = waitingNotice(line.host),
                                   .othersWhoMayWrite = directoryCheck,
                                   .othersWhoMayChangeFile = fileCheck});
}

int runOnHost(const CommandLine& line) {
    // Before any file is opened, the lock's directory among them.
    const RunIdentity identity = takeRunIdentity(line.host.user);
    if (identity.status != 0) {
        std::cerr << "velkor: " << identity.error << "\n";
        return identity.status;
    }
    if (!drivesAreDirectories(line.host.drives)) {
        return 2;
    }
    HostLock directoryLock;
    LockPolicy policy = lockPolicyOf(line.host);
    policy.request.waiting = waitingNotice(line.host);
    const auto started = std::chrono::steady_clock::now();
    if (!directoryLocked(policy, directoryLock)) {
        return lockRefusedStatus;
    }
    // --wait=SECONDS is the whole wait: the index's lock waits only for what is left.
    CommandLine rest = line;
    if (rest.host.waitSeconds >= 0) {
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
        rest.host.waitSeconds = std::max(0.0, rest.host.waitSeconds - waited.count());
    }
    HostRun host(rest, identity.root);
    return host.run(rest);
}

}  // namespace velkor
