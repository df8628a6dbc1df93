#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "safe_output/interrupts.h"

namespace quendarix {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define QUENDARIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define QUENDARIX_SANITIZED 1
#endif
#endif

// Every signal whose default action ends the process and that can be
// caught, SIGPIPE and SIGXFSZ aside; the real-time signals come on top. A
// sanitizer build leaves the faults to the sanitizer, which reports them.
constexpr int InterruptSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
#ifndef QUENDARIX_SANITIZED
    SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV, SIGSYS,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int IgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// The status of a process that could not be ended by its signal.
constexpr int SignalExitBase = 128;

char temporaryName[MaxTemporaryName];
volatile sig_atomic_t temporaryMarked = 0;
// Holding is a flag, not a signal mask: it costs no system call and cannot
// fail. A handler that finds it set leaves its signal for the release.
volatile sig_atomic_t held = 0;
volatile sig_atomic_t deferredSignal = 0;

// Signals that a fault of the program itself raises: they cannot wait for a
// release, since the faulting instruction would only fault again. The same
// signals sent by a process (kill, tgkill, sigqueue: a code of 0 or below),
// or by the kernel for no fault of an instruction (SI_KERNEL, which a
// memory fault can carry too), are interrupts like any other.
bool IsFault(int signal, const siginfo_t* info) {
    const bool faultSignal = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL ||
                             signal == SIGFPE || signal == SIGTRAP || signal == SIGSYS ||
                             signal == SIGABRT;
    if (!faultSignal || info == nullptr) {
        return faultSignal;
    }
    if (info->si_code <= 0) {
        return false;
    }
    return info->si_code != SI_KERNEL || signal == SIGSEGV || signal == SIGBUS;
}

// Ends the process by `signal`, with its default action. Inside a handler the
// raised signal stays blocked until the handler returns, and then ends the
// process.
void DieBy(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    if (::sigaction(signal, &standard, nullptr) != 0 || ::raise(signal) != 0) {
        ::_exit(SignalExitBase + signal);
    }
}

// Removes the marked temporary file and ends the process by `signal`.
// Async-signal-safe: unlink(2), sigaction(2), raise(3) and _exit(2) only.
void EndBySignal(int signal) {
    if (temporaryMarked != 0) {
        ::unlink(temporaryName);
        temporaryMarked = 0;
    }
    DieBy(signal);
}

// While interrupts are held a name is being made, moved or removed, and the
// marked one may for a moment hold another file (the output displaced by an
// exchange): an interrupt waits for the release, and a fault ends the process
// with the file left as it is.
extern "C" void OnInterrupt(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    if (held == 0) {
        EndBySignal(signal);
    } else if (IsFault(signal, info)) {
        DieBy(signal);
    } else {
        deferredSignal = signal;
    }
    errno = saved;
}

}  // namespace

namespace {

// Installs the handler for signal, unless the process was started with it
// ignored (nohup): that stays as it was. A signal whose handler the system
// will not set (EINVAL: one that a tool the program runs under, such as
// valgrind, keeps for itself) cannot reach the program's handler either,
// and need not be held.
int Handle(int signal, const struct sigaction& handler) {
    struct sigaction previous {};
    if (::sigaction(signal, &handler, &previous) != 0) {
        return errno == EINVAL ? 0 : errno;
    }
    if (previous.sa_handler == SIG_IGN && ::sigaction(signal, &previous, nullptr) != 0) {
        return errno;
    }
    return 0;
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
    handler.sa_sigaction = OnInterrupt;
    handler.sa_flags = SA_SIGINFO;
    sigfillset(&handler.sa_mask);
    for (int signal : InterruptSignals) {
        if (const int error = Handle(signal, handler)) {
            return error;
        }
    }
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        if (const int error = Handle(signal, handler)) {
            return error;
        }
    }
#endif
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
