#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "interrupts.h"

namespace quendarix {

namespace {

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int IgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// The status of a process that could not be ended by its signal.
constexpr int SignalExitBase = 128;

char temporaryName[MaxTemporaryName];
volatile sig_atomic_t temporaryMarked = 0;
// Holding is a flag, not a signal mask: it costs no system call and cannot
// fail. A handler that finds it set leaves its signal for the release.
volatile sig_atomic_t held = 0;
volatile sig_atomic_t deferredSignal = 0;

// Removes the marked temporary file and ends the process by `signal`, with
// its default action. Async-signal-safe: unlink(2), sigaction(2), raise(3)
// and _exit(2) only. Inside a handler the raised signal stays blocked until
// the handler returns, and then ends the process.
void EndBySignal(int signal) {
    if (temporaryMarked != 0) {
        ::unlink(temporaryName);
        temporaryMarked = 0;
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    if (::sigaction(signal, &standard, nullptr) != 0 || ::raise(signal) != 0) {
        ::_exit(SignalExitBase + signal);
    }
}

extern "C" void OnInterrupt(int signal) {
    const int saved = errno;
    if (held != 0) {
        deferredSignal = signal;
    } else {
        EndBySignal(signal);
    }
    errno = saved;
}

}  // namespace

int SetUpInterrupts() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : IgnoredSignals) {
        if (::sigaction(signal, &ignore, nullptr) != 0) {
            return errno;
        }
    }
    struct sigaction handler {};
    handler.sa_handler = OnInterrupt;
    sigemptyset(&handler.sa_mask);
    for (int signal : InterruptSignals) {
        sigaddset(&handler.sa_mask, signal);
    }
    for (int signal : InterruptSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) {
            return errno;
        }
        if (current.sa_handler == SIG_IGN) {
            continue;
        }
        if (::sigaction(signal, &handler, nullptr) != 0) {
            return errno;
        }
    }
    return 0;
}

void HoldInterrupts() noexcept {
    held = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ReleaseInterrupts() noexcept {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    held = 0;
    if (deferredSignal != 0) {
        EndBySignal(deferredSignal);
    }
}

void MarkTemporary(const PathChar* name) noexcept {
    if (name == nullptr) {
        temporaryMarked = 0;
        return;
    }
    std::strncpy(temporaryName, name, sizeof temporaryName - 1);
    temporaryName[sizeof temporaryName - 1] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporaryMarked = 1;
}

}  // namespace quendarix
