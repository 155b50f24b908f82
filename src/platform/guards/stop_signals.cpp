#include "platform/guards/stop_signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace velkor {

namespace {

constexpr long watchPeriodNanoseconds = 100'000'000;
// Sent by the program to its own watcher when the run ends, so that the end does not wait
// out the watcher's period.
constexpr int wakeSignal = SIGUSR2;

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

sigset_t watchedSet() {
    sigset_t set = stopSet();
    sigaddset(&set, wakeSignal);
    return set;
}

// A second signal ends the program as the signal's default action does: its default
// restored, let through to this thread and sent again.
void endAtOnce(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = watchedSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
    done_ = true;
    ::pthread_kill(watcher_.native_handle(), wakeSignal);
    watcher_.join();
}

void StopSignals::watch() {
    const sigset_t set = watchedSet();
    const timespec period{0, watchPeriodNanoseconds};
    while (!done_) {
        const int signal = ::sigtimedwait(&set, nullptr, &period);
        if (signal == wakeSignal) {
            continue;
        }
        if (signal > 0 && stop_ != 0) {
            endAtOnce(signal);
        } else if (signal > 0) {
            stop_ = signal;
        }
    }
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal";
    }
}

}  // namespace velkor
