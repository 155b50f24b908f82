#pragma once
// SIGTERM, SIGINT and SIGHUP (systemd stopping the unit, Ctrl-C, a dropped connection)
// ask the run to stop at its next safe point instead of ending it on the spot. The
// signals are blocked in every thread of the program and taken by a watcher thread,
// which sets the stop that the run checks between two records; a second signal ends
// the program at once, as a kill would, and the next run heals it.
// SIGUSR2 is the program's own: it wakes the watcher when the run ends.

#include <atomic>
#include <thread>

namespace velkor {

class StopSignals {
public:
    // Blocks the signals and starts the watcher; made before any other thread (HostRun
    // makes it first), so that every thread made later has them blocked.
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    // 0, or the number of the first signal taken.
    const std::atomic<int>& stop() const { return stop_; }

private:
    void watch();

    std::atomic<int> stop_{0};
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

// "SIGTERM" for 15 and so on; "signal" for one the program does not take.
const char* signalName(int signal);

}  // namespace velkor
