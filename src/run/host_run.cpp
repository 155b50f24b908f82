#include "run/host_run.hpp"

#include <filesystem>
#include <iostream>

#include "core/constants.hpp"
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
bool lockRunDirectory(const LockPolicy& policy, HeldLock& lock) {
    std::string detail;
    const LockOutcome outcome = takeLock(".", policy, lock, detail);
    if (outcome == LockOutcome::heldByAnother) {
        std::cerr << "velkor: " << runDirectoryNamed() << " is " << heldByAnotherRun(detail)
                  << "\n";
    } else if (outcome == LockOutcome::cannotLock) {
        std::cerr << "velkor: cannot lock the directory it runs in: " << detail
                  << " (start with --no-lock to run without the lock)\n";
    }
    return outcome == LockOutcome::taken;
}

}  // namespace

HostRun::HostRun(const CommandLine& line) : disk(line.host.drives, lockPolicyOf(line.host)) {}

int HostRun::run(const CommandLine& line) {
    return runCommandLine(line, disk,
                          RunParts{.console = console.console(),
                                   .clock = clock,
                                   .errors = &console.errors(),
                                   .stop = &signals.stop()});
}

int runOnHost(const CommandLine& line) {
    HeldLock directoryLock;
    if (!lockRunDirectory(lockPolicyOf(line.host), directoryLock)) {
        return lockRefusedStatus;
    }
    HostRun host(line);
    return host.run(line);
}

}  // namespace velkor
