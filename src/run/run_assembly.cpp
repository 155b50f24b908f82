#include "run/run_assembly.hpp"

#include <algorithm>

#include "core/constants.hpp"
#include "core/run_state.hpp"
#include "platform/files/dry_run_file_system.hpp"
#include "platform/files/posix_file_system.hpp"
#include "run/run_driver.hpp"

namespace velkor {

namespace {

bool journalIsThere(FileSystem& disk) {
    FileHandle journal;
    const bool there = disk.openHostFile(std::string(journalFileName), OpenMode::readExisting,
                                         journal) != FailureCode::fileNotFound;
    (void)disk.close(journal);
    return there;
}

}  // namespace

LockPolicy lockPolicyOf(const HostOptions& host) {
    return LockPolicy{.enabled = host.lock,
                      .request = {.mode = host.dryRun ? LockMode::shared : LockMode::exclusive,
                                  .wait = host.wait,
                                  .waitSeconds = host.waitSeconds}};
}

int runCommandLine(const CommandLine& line, FileSystem& disk, const RunParts& parts) {
    // A preview reads the disk and keeps whatever the run writes in memory.
    // The report and the log are only appended to and measured: their lengths are kept.
    DryRunFileSystem preview(disk, {std::string(reportFileName), std::string(logFileName)});
    FileSystem& chosen = line.host.dryRun ? static_cast<FileSystem&>(preview) : disk;
    const std::unique_ptr<FileSystem> decorated = parts.decorate ? parts.decorate(chosen) : nullptr;
    RunState run(decorated ? *decorated : chosen, parts.console, parts.clock);
    run.options = parseRunOptions(line.tail);
    run.dryRun = line.host.dryRun;
    run.showStats = line.host.stats || line.host.dryRun || parts.errorsOnTerminal;
    run.journalWaiting = line.host.dryRun && journalIsThere(disk);
    run.lock = lockPolicyOf(line.host);
    run.lock.request.waiting = parts.waiting;
    if (line.host.batch != 0) {
        run.batch.bodies = line.host.batch;
    }
    run.batch.bodies = std::min(run.batch.bodies, PosixFileSystem::replacementsAtOnce());
    if (parts.journalBytes != 0) {
        run.batch.journalBytes = parts.journalBytes;
    }
    run.errors = parts.errors;
    run.stopSignal = parts.stop;
    run.othersWhoMayWrite = parts.othersWhoMayWrite;
    run.othersWhoMayChangeFile = parts.othersWhoMayChangeFile;
    runVelkor(run);
    return run.exitStatus;
}

}  // namespace velkor
