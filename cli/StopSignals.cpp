#include "StopSignals.h"

#include "AtomicFile.h"

#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace framesmith::cli {

namespace {

// Sent by the destructor to the watching thread alone, so that its wait ends as soon as the run does; a
// wait with a timeout would add up to the whole timeout to every run.
int wakeSignal() {
    return SIGRTMIN;
}

sigset_t watchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, wakeSignal());
    return signals;
}

} // namespace

void StopSignals::block() {
    const sigset_t signals = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StopSignals::StopSignals(std::function<void()> stop)
    : stop_(std::move(stop)), watcher_([this](const std::stop_token& done) { watch(done); }) {}

StopSignals::~StopSignals() {
    watcher_.request_stop();
    pthread_kill(watcher_.native_handle(), wakeSignal());
}

void StopSignals::watch(const std::stop_token& done) {
    const sigset_t signals = watchedSignals();
    while (!done.stop_requested()) {
        const int signal = sigwaitinfo(&signals, nullptr);
        if (signal <= 0 || signal == wakeSignal())
            continue;
        if (received_ == 0) {
            received_ = signal;
            stop_();
            continue;
        }
        imaging::removeTemporaryFilesForGood();
        ::_exit(128 + received_);
    }
}

} // namespace framesmith::cli
