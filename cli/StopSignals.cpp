#include "StopSignals.h"

#include "AtomicFile.h"

#include <csignal>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

namespace framesmith::cli {

namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void StopSignals::block() {
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StopSignals::StopSignals(std::function<void()> stop)
    : stop_(std::move(stop)), watcher_([this](const std::stop_token& done) { watch(done); }) {}

StopSignals::~StopSignals() = default;

// Wakes now and then to see whether the run is over, since nothing else would end the wait.
void StopSignals::watch(const std::stop_token& done) {
    const sigset_t signals = stopSignals();
    const timespec pollInterval{0, 100'000'000};
    while (!done.stop_requested()) {
        const int signal = sigtimedwait(&signals, nullptr, &pollInterval);
        if (signal <= 0)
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
